// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard use of a window whose widgets sit at fixed places: Tab goes through them as the eye
// reads them, and every button has an Alt shortcut taken from its own text.
#pragma once

class QWidget;

namespace velmoor::ui {

// Chains the window's own widgets that take Tab in screen order: rows from the top (widgets whose
// middles lie within half a height of each other share a row), each row from the left.
void tabInScreenOrder(QWidget* window);

// Marks one letter of each button's text as its Alt shortcut, in screen order: the first letter
// of a word no other button uses yet, passing over a first word that starts other buttons too
// ("Load"); failing that, any letter not yet used. A text that has one already keeps it; a text
// whose letters are all taken gets none.
void giveAltShortcuts(QWidget* window);

}  // namespace velmoor::ui
