#!/usr/bin/env python3
"""The Windows updater as a screen reader meets it through MSAA (oleacc's AccessibleObjectFromWindow and
AccessibleChildren, which tessmoor-wine-driver.exe calls inside Wine): the window's children, named by
their texts, top to bottom.

Wine's oleacc calls every child "client" and has no annotations, so roles, actions and the version's
description cannot be read here; names and their order can.
"""

import unittest

import window_driver

# Top to bottom as the window reads; the definition creates them in another order.
READING_ORDER = ["当前最新版本：", "7.14", "下载1", "下载2", "如果下载1无效就换下载2"]
CREATION_ORDER = ["如果下载1无效就换下载2", "下载1", "下载2", "7.14", "当前最新版本："]


class ScreenReaderView(unittest.TestCase):
    def test_children_are_named_by_their_texts_top_to_bottom(self):
        with window_driver.start("accessible") as window:
            window.wait_shown()
            code, answer = window.driver("accessible")
            self.assertEqual(code, 0, "no accessible object for the window")
            self.assertEqual([child["name"] for child in answer["children"]], READING_ORDER, answer)
            # What is seen and the order the definition creates it in stay as they were.
            controls = sorted(window.state["controls"], key=lambda c: c["id"])
            self.assertEqual([c["text"] for c in controls], CREATION_ORDER)


if __name__ == "__main__":
    unittest.main()
