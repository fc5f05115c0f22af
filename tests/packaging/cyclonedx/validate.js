// Checks CycloneDX 1.5 JSON documents with CycloneDX's own library: the
// format's published strict JSON schema (no members it does not define, SPDX
// licence identifiers from the SPDX list), through the validator it uses.
//
//   NODE_PATH=build/deps/cyclonedx-validator/node_modules node validate.js FILE...
//
// Prints what is wrong with each file that is not valid and exits 1; exits 0
// when every file is valid.
'use strict';

const CDX = require('@cyclonedx/cyclonedx-library');

async function main(files) {
  const validator = new CDX.Validation.JsonStrictValidator(CDX.Spec.Version.v1dot5);
  let invalid = 0;
  for (const file of files) {
    const errors = await validator.validate(require('fs').readFileSync(file, 'utf8'));
    if (errors !== null) {
      invalid += 1;
      console.log(`${file}: not valid CycloneDX 1.5\n${JSON.stringify(errors, null, 2)}`);
    }
  }
  return invalid === 0 ? 0 : 1;
}

if (process.argv.length < 3) {
  console.error('usage: validate.js FILE...');
  process.exit(2);
}
main(process.argv.slice(2)).then((status) => process.exit(status), (error) => {
  console.error(`validate.js: ${error.stack || error}`);
  process.exit(2);
});
