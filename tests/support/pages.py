"""Release pages a test writes itself, and the names of what the updater takes from a page."""

import os

# The fields of what the updater takes from a page, in the order it derives
# them: the names release-check's --field and --json use. Written out here on
# purpose: the tests compare the program's names with this list.
FIELDS = ("pageText", "link1Raw", "link2Raw", "download1Url", "latestVersion", "download2Url")


def write_page(directory, link1, link2, name="page.html"):
    """A release page of the test's own holding the two assignments, UTF-8 with the CR LF line
    ends the reader expects; the values are written as given, control characters and all. A value
    of None leaves its assignment out."""
    assignments = "".join(f"var link{n} = \"{value}\";\r\n" for n, value in ((1, link1), (2, link2))
                          if value is not None)
    text = ("<html><head><meta charset=\"utf-8\"></head><body>\r\n<script>\r\n"
            f"{assignments}</script>\r\n</body></html>\r\n")
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))
    return path
