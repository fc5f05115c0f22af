"""The updater window as app/'s definition table makes it: what the window tests of every backend expect.

The sample page's version, 7.14, is the caption of 版本 once the page is read.
"""

TITLE = "Tessmoor更新程序_Halvani专版"
PLACE = (50, 50, 316, 219)  # left, top, width, height at 96 DPI
LABEL_GREEN = (138, 219, 83)
SAMPLE_VERSION = "7.14"
VERSION = "版本"

# In creation order: kind, name, (left, top, width, height), caption, (pixel height, weight) for labels.
CONTROLS = [
    ("label", "透明标签3", (32, 144, 240, 32), "如果下载1无效就换下载2", (19, 700)),
    ("button", "按钮2", (72, 96, 48, 40), "下载1", None),
    ("button", "按钮1", (176, 96, 48, 40), "下载2", None),
    ("label", VERSION, (128, 32, 72, 32), SAMPLE_VERSION, (16, 700)),
    ("label", "透明标签1", (32, 32, 96, 32), "当前最新版本：", (14, 400)),
]
LABEL_PLACES = {name: place for kind, name, place, _, _ in CONTROLS if kind == "label"}
# Each button's name by its caption: "下载1" is 按钮2, which opens the first address.
BUTTONS = {caption: name for kind, name, _, caption, _ in CONTROLS if kind == "button"}


def index(name):
    """The control's place in creation order."""
    return next(i for i, (_, n, _, _, _) in enumerate(CONTROLS) if n == name)


def controls_with_version(version):
    """(kind, name, place, caption) of each control, in creation order, with 版本 showing version."""
    return [(kind, name, place, version if name == VERSION else caption) for kind, name, place, caption, _ in CONTROLS]
