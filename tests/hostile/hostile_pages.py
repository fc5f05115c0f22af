"""Release pages whose first address is hostile, for the end-to-end tests of both window backends.

Each row's page holds the hostile value as link1, so that it also decides the
version label, and a plain address as link2: the click on "下载1" comes first,
and the call for "下载2" that follows it shows that the first click was handled.
Only that one call may reach the browser launcher.

The rows' addresses stand on the build's DOWNLOAD_URL_PREFIX, so that the
version the rules give can be found.
"""

import buildfacts
import pages

SUFFIX = ".zip?update=21"
# The second address: one that is opened. What xdg-open must receive for the "下载2" click.
PLAIN = buildfacts.load().sample_mirror
MIB = 1 << 20
# A version of a mebibyte, so the first address is over a mebibyte too: plain
# http with no forbidden byte, but far over the length that the address check
# allows (Windows takes no address of INTERNET_MAX_URL_LENGTH or more).
HUGE_VERSION = "7." + "1" * MIB
CONTROL_VERSION = "7.14\x01\x07\t\x1b[2J\r\n\x7f"


def rows(prefix):
    """(name, link1, the version the label must show) for a build whose DOWNLOAD_URL_PREFIX is prefix."""
    # An address of 2100 characters: over that limit, yet well within what xdg-open
    # takes, so only the shared check keeps the GTK backend from opening it.
    over_limit_version = "7." + "1" * (2100 - len(prefix) - len(SUFFIX) - 2)
    return [
        ("local file", "file:///etc/passwd", ""),
        ("Windows program", r"C:\Windows\System32\calc.exe", ""),
        ("network share", r"\\host\share\x.exe", ""),
        ("script", "javascript:alert(1)", ""),
        # The value ends only at '";' and CR, so the quote stays in the address;
        # the version is still found between the prefix and the suffix.
        ("quote, space and a browser flag", f'{prefix}7.14{SUFFIX}" --incognito', "7.14"),
        ("a mebibyte", f"{prefix}{HUGE_VERSION}{SUFFIX}", HUGE_VERSION),
        ("just over the address length limit", f"{prefix}{over_limit_version}{SUFFIX}", over_limit_version),
        ("control characters", f"{prefix}{CONTROL_VERSION}{SUFFIX}", CONTROL_VERSION),
    ]


def write_page(directory, link1):
    """The row's page file: link1 hostile, link2 PLAIN, CR LF line ends."""
    return pages.write_page(directory, link1, PLAIN)


def shown(text):
    """A caption for a failure message: short, control characters visible."""
    text = text if len(text) <= 60 else f"{text[:40]}...({len(text)} characters)"
    return ascii(text)
