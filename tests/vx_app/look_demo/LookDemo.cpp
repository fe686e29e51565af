// Shows a window in the application's look (widget style, palettes, style sheets, the application menu)
// and saves pictures of it: vx_look_demo <folder> writes style-<appearance>.png and
// menu-<appearance>.png, the appearance being the one the desktop or VELLUMIX3D_APPEARANCE gives.
#include "app/WidgetStyles.h"
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/style/GWidgetStyles.h"
#include "qel_tools/widgets/style/QelMacStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

using namespace vx;

namespace {

// The label has no parent yet; the layout it is added to gives it one, and with that an owner.
QLabel* paneTitle(const QString& text)
{
    auto* title = new QLabel(text);
    title->setStyleSheet(WidgetStyles::Title_BottomLine);
    return title;
}

// Builds a sample tree of two models, one of them with materials and meshes, so that the picture
// has rows at three depths.
QWidget* inputPane()
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(paneTitle(QStringLiteral("3D Models")));
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    tree->setStyleSheet(GWidgetStyles::ScrollArea_NoBorders);
    // An item built with the tree or another item as its parent is inserted there and owned by it,
    // which is why some are created without keeping the pointer.
    auto* model = new QTreeWidgetItem(tree, {QStringLiteral("crate.fbx")});
    auto* materials = new QTreeWidgetItem(model, {QStringLiteral("Materials")});
    new QTreeWidgetItem(materials, {QStringLiteral("Wood")});
    new QTreeWidgetItem(materials, {QStringLiteral("Metal")});
    auto* meshes = new QTreeWidgetItem(model, {QStringLiteral("Meshes")});
    new QTreeWidgetItem(meshes, {QStringLiteral("Crate_Body")});
    new QTreeWidgetItem(tree, {QStringLiteral("barrel.fbx")});
    // Expands only the items present now, so it has to follow the last insertion.
    tree->expandAll();
    // Makes "Wood" the current row, so the picture has a highlighted one; it is also the material
    // named in the centre pane's title.
    tree->setCurrentItem(materials->child(0));
    layout->addWidget(tree);
    return pane;
}

// The three cards of the centre pane differ only in their texts and palette.
QWidget* card(const QString& title, const QString& detail, const QPalette& palette)
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    frame->setPalette(palette);
    // A child widget does not fill its own background by default. The fill has to be switched on
    // and takes its colour from the palette's AlternateBase, so without these two lines the card's
    // own background colour would not appear.
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::AlternateBase);
    frame->setFixedSize(160, 120);
    auto* layout = new QVBoxLayout(frame);
    // The stretch above the labels pushes them to the bottom of the fixed-size card.
    layout->addStretch();
    layout->addWidget(new QLabel(title));
    auto* second = new QLabel(detail);
    second->setFont(WidgetStyles::SmallFont);
    layout->addWidget(second);
    return frame;
}

// The sheet is set on the outer widget and applies to its children too; the two object names let a
// sheet address the labels as #icon and #text.
QWidget* panel(const QString& sheet, const QString& icon, const QString& text)
{
    auto* panel = new QWidget;
    panel->setStyleSheet(sheet);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* iconLabel = new QLabel(icon);
    iconLabel->setObjectName(QStringLiteral("icon"));
    auto* textLabel = new QLabel(text);
    textLabel->setObjectName(QStringLiteral("text"));
    textLabel->setWordWrap(true);
    layout->addWidget(iconLabel);
    // The text takes all the spare width, the icon just what it needs; a long text wraps into
    // further lines.
    layout->addWidget(textLabel, 1);
    return panel;
}

// Stacks the title, a row of cards, two message panels and a row of four coloured boxes, with the
// spare height left at the bottom.
QWidget* centrePane()
{
    auto* pane = new QWidget;
    pane->setAutoFillBackground(true);
    pane->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(paneTitle(QStringLiteral("Material: Wood")));
    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(12, 12, 12, 0);
    cards->addWidget(card(QStringLiteral("Diffuse"), QStringLiteral("wood.png, 1024 x 1024"),
                          WidgetStyles::DefaultTextureCardPalette));
    cards->addWidget(
        card(QStringLiteral("Custom"), QStringLiteral("mask.png, 512 x 512"), WidgetStyles::CustomTextureCardPalette));
    cards->addWidget(
        card(QStringLiteral("Add texture"), QStringLiteral("drop images here"), WidgetStyles::AddTextureCardPalette));
    cards->addStretch();
    // The cards get the pane as their parent only here, when their row joins the pane's layout.
    layout->addLayout(cards);
    auto* panels = new QVBoxLayout;
    panels->setContentsMargins(12, 0, 12, 0);
    panels->addWidget(
        panel(WidgetStyles::InfoPanel, QStringLiteral("i"), QStringLiteral("The material uses 2 textures on 1 mesh.")));
    panels->addWidget(panel(WidgetStyles::ErrorPanel, QStringLiteral("!"),
                            QStringLiteral("Mesh Crate_Lid has no UV coordinates and is left out.")));
    auto* help = new QHBoxLayout;
    // The colours are matched to the names by position, so both lists must keep the same order and
    // the colours need at least four entries: type 1 paints "Warning" with colours[1].
    const QList<QString>& colours = WidgetHelper::isDarkMode() ? GWidgetStyles::HelpBoxDarkColors
                                                               : GWidgetStyles::HelpBoxLightColors;
    const QStringList names = {QStringLiteral("Information"), QStringLiteral("Warning"), QStringLiteral("Error"),
                               QStringLiteral("Action")};
    for (int type = 0; type < 4; ++type) {
        auto* box = new QLabel(names[type]);
        box->setStyleSheet(QStringLiteral("QLabel { background: %1; padding: 6px; border-bottom: 1px solid black }")
                               .arg(colours[type]));
        help->addWidget(box);
    }
    panels->addLayout(help);
    layout->addLayout(panels);
    layout->addStretch();
    return pane;
}

// Puts the common form controls side by side, in normal and small size, with a disabled button
// above an enabled one, so that one picture covers these states.
QWidget* outputPane()
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(paneTitle(QStringLiteral("Output")));
    auto* group = new QFrame;
    group->setStyleSheet(WidgetStyles::GroupBoxStyle);
    auto* form = new QFormLayout(group);
    auto* format = new QComboBox;
    format->addItems({QStringLiteral("PNG"), QStringLiteral("WebP")});
    auto* size = new QComboBox;
    size->setEditable(true);
    size->addItems({QStringLiteral("2048"), QStringLiteral("4096")});
    auto* padding = new QSpinBox;
    // The values here and at the slider fit the default range of both controls, 0 to 99; a larger
    // one would be cut to 99 unless the range is set first.
    padding->setValue(4);
    auto* quality = new QSlider(Qt::Horizontal);
    quality->setValue(80);
    form->addRow(QStringLiteral("Folder"), new QLineEdit(QStringLiteral("~/atlases")));
    form->addRow(QStringLiteral("Format"), format);
    form->addRow(QStringLiteral("Max size"), size);
    form->addRow(QStringLiteral("Padding"), padding);
    form->addRow(QStringLiteral("Quality"), quality);
    // The empty label keeps the check box in the column of the fields.
    form->addRow(QString(), new QCheckBox(QStringLiteral("Save FBX copies")));
    auto* smallEdit = new QLineEdit(QStringLiteral("small"));
    auto* smallCombo = new QComboBox;
    smallCombo->addItem(QStringLiteral("small"));
    auto* smallSpin = new QSpinBox;
    // The casts give the list a single element type; three different pointer types would not
    // compile here. The attribute is only a request, and it is up to the widget style to draw the
    // control smaller.
    for (QWidget* small :
         {static_cast<QWidget*>(smallEdit), static_cast<QWidget*>(smallCombo), static_cast<QWidget*>(smallSpin)})
        small->setAttribute(Qt::WA_MacSmallSize);
    auto* smallRow = new QHBoxLayout;
    smallRow->addWidget(smallEdit);
    smallRow->addWidget(smallCombo);
    smallRow->addWidget(smallSpin);
    form->addRow(QStringLiteral("Small"), smallRow);
    layout->addWidget(group);
    auto* disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    layout->addWidget(new QPushButton(QStringLiteral("Run packer")));
    layout->addStretch();
    return pane;
}

// Returns the action so that a caller can change it further in the same statement, as is done for
// "Close". The menu owns it.
QAction* entry(QMenu* menu, const QString& text, const QKeySequence& key)
{
    QAction* action = menu->addAction(text);
    action->setShortcut(key);
    return action;
}

// The menus as the program has them on Linux; returns the File menu, the one the picture shows.
QMenu* buildMenus(QMainWindow* window)
{
    // No entry is connected to anything: the menus are there to be looked at, and choosing an
    // entry has no effect.
    QMenu* file = window->menuBar()->addMenu(QStringLiteral("&File"));
    entry(file, QStringLiteral("&New project"), QKeySequence(Qt::CTRL | Qt::Key_N));
    entry(file, QStringLiteral("&Open project..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addSeparator();
    entry(file, QStringLiteral("&Save project"), QKeySequence(Qt::CTRL | Qt::Key_S));
    entry(file, QStringLiteral("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Disabled to have a greyed entry in the picture of this menu.
    entry(file, QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_W))->setEnabled(false);
    file->addSeparator();
    entry(file, QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* edit = window->menuBar()->addMenu(QStringLiteral("&Edit"));
    entry(edit, QStringLiteral("Add &model..."), QKeySequence(Qt::CTRL | Qt::Key_I));
    edit->addSeparator();
    entry(edit, QStringLiteral("Preferences..."), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    window->menuBar()->addMenu(QStringLiteral("&Window"));
    QMenu* help = window->menuBar()->addMenu(QStringLiteral("&Help"));
    // Takes the display name as it is at this moment, so main() sets it before the menus are
    // built.
    help->addAction(QStringLiteral("About %1").arg(QGuiApplication::applicationDisplayName()));
    return file;
}

// Lets the window system show what was asked for; a picture taken earlier can miss the last paint.
void settle(int milliseconds)
{
    // Keeps handling events for the whole time instead of stopping when none are waiting, since a
    // paint or an expose may arrive later. The 20 limits one pass, so settle(400) ends shortly
    // after 400 ms unless a single handler takes long.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// Returns 2 for a wrong call, 1 when the folder or a picture cannot be written, and 0 when both
// pictures are saved.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vellumix3D"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vellumix3D"));
    // Checked after the application object is made, because that takes Qt's own options, such as
    // -platform, out of argc.
    if (argc != 2) {
        std::fprintf(stderr, "usage: vx_look_demo <folder for the pictures>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Succeeds too when the folder exists already.
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot make the folder %s\n", argv[1]);
        return 1;
    }

    // The style and WidgetStyles::init() come before the first widget, as the panes read their
    // sheets, palettes and font from WidgetStyles while they are built. The application takes
    // ownership of the style.
    QApplication::setStyle(new QelMacStyle(&application));
    WidgetStyles::init();
    const QString appearance = WidgetHelper::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vellumix3D look (%1)").arg(appearance));
    QMenu* menu = buildMenus(&window);
    auto* splitter = new QSplitter;
    splitter->setStyleSheet(GWidgetStyles::MainWindow_SplitterStyle);
    splitter->addWidget(inputPane());
    splitter->addWidget(centrePane());
    splitter->addWidget(outputPane());
    // The sizes act as shares: they add up to 1020, and the splitter spreads the difference from
    // its real width over the panes in proportion.
    splitter->setSizes({200, 560, 260});
    window.setCentralWidget(splitter);
    window.statusBar()->showMessage(QStringLiteral("3 textures on 2 atlases"));
    window.resize(1040, 560);
    window.show();
    window.activateWindow();
    // Time for the window to be shown, activated and painted before its picture is taken.
    settle(400);

    bool saved = window.grab().save(folder.filePath(QStringLiteral("style-%1.png").arg(appearance)));
    // popup() returns at once, where exec() would block until the menu closes. The point is the
    // lower left corner of the menu bar: with the window's contents at (100, 50) and a bar 24
    // high, the menu opens at (100, 74).
    menu->popup(window.mapToGlobal(QPoint(0, window.menuBar()->height())));
    settle(300);
    // The menu is a window of its own and so is not part of the first picture. Its save stands
    // before "&& saved" so that it is tried even when the first one failed; the other way round it
    // would be skipped.
    saved = menu->grab().save(folder.filePath(QStringLiteral("menu-%1.png").arg(appearance))) && saved;
    menu->close();
    if (!saved) {
        std::fprintf(stderr, "cannot save the pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
