#pragma once

#include "ModalScript.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QPushButton;
class QWidget;

namespace vx {
class MainWindow;
}

using namespace vx;

// What a user does in the running program, through its windows, menus, dialogs and drops.
namespace e2e {

// File > New project, as the user chooses it: the window it opened, shown.
MainWindow* newProjectWindow();
// The window whose project is the file, once one shows it with its models loaded.
MainWindow* windowShowing(const QString& projectFile);
// Empty when the window shows its real panes, else what is still missing.
QString missingPanes(MainWindow* window);

// The command of the window's menu bar with that text (menus searched in order).
QAction* menuCommand(MainWindow* window, const QString& text);
// Edit > Add model..., the file dialog answered with the path.
void addModelThroughDialog(MainWindow* window, const QString& path);
// Drags the files from the desktop onto the model tree and drops them there.
bool dropOnModelTree(MainWindow* window, const QStringList& paths);

// The model tree's rows below parent ("" for the top level), as shown.
QStringList treeRows(MainWindow* window, const QString& parent = QString());
// The texture cards the centre view shows.
int textureCards(MainWindow* window);
// Chooses a value of a combo box of the window by a key: a first letter or an arrow.
void typeIntoCombo(MainWindow* window, const QString& objectName, Qt::Key key);
QString comboText(MainWindow* window, const QString& objectName);

// The output side bar's "Run packer" button.
QPushButton* runButton(MainWindow* window);
// Clicks "Run packer"; the output folder dialog (when the project has no folder yet) gets folder typed
// in, then the steps get the progress dialog and the boxes that follow. Returns once the run and its
// boxes have ended, with the number of dialogs answered.
int runPacker(MainWindow* window, const QString& folder, const QList<vxtest::ModalScript::Step>& steps);

// When VX_E2E_SCREENSHOTS names a folder and the screen can be read, the window (with its dialogs)
// as it looks now goes into app-<name>.png there. Unless told it is painted already, the window gets a
// moment to reach the screen first.
void screenshot(MainWindow* window, const QString& name, bool painted = false);

} // namespace e2e
