#pragma once
// Open menus in the accessibility tree. Qt lists neither popup windows among the application's
// children nor menus among a widget's, so a screen reader that walks the tree never finds an open
// context menu (it only hears its items through the focus events Qt sends). A window given here
// lists each of its menus as its last child while the menu is open. The menu itself still names
// the application as its parent, as Qt has every window do. Main thread.

class QWidget;

namespace tandrel {

// For a top-level window of a plain QWidget class; its menus are the QMenus it is the parent of.
void expose_open_menus(QWidget* window);

}  // namespace tandrel
