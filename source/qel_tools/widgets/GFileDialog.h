#pragma once

#include "qel_tools/core/KeyValueList.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace vx {

// The one road to the file dialogs. Type lists (extension with its dot -> description) become Qt filter
// strings, optionally led by an "All known types" entry and closed by an "All files" entry; a save
// dialog's answer is made to end in one of the offered extensions. The rest forwards to QFileDialog.
class GFileDialog
{
public:
    GFileDialog() = delete;

    // A name answered (empty when the dialog was cancelled), or the names.
    using NameAnswered = std::function<void(const QString&)>;
    using NamesAnswered = std::function<void(const QStringList&)>;

    static QString buildFilterFromMap(const KeyValueList<QString>& filters, bool allFiles, bool allKnownTypes);

    // Each dialog opens modal to the parent's window alone and runs no loop of its own (QDialog::open):
    // `answered` gets the answer, while the parent is there, and the dialog deletes itself after it. The
    // answer comes from the event loop; until then the parent's window counts it as its dialog still up
    // (GPendingAnswer). Bind an answer that acts on a document window with GMainWindow::bindAnswer.
    static QFileDialog* openOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                         const KeyValueList<QString>& filters, bool allFiles, bool allKnownTypes,
                                         NameAnswered answered);
    // With a Qt filter string ("Images (*.png *.jpg);;All Files (*)").
    static QFileDialog* openOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                         const QString& filter, NameAnswered answered);
    static QFileDialog* openOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                          const QString& filter, NamesAnswered answered);
    static QFileDialog* openExistingDirectory(QWidget* parent, const QString& caption, const QString& directory,
                                              QFileDialog::Options options, NameAnswered answered);
    // The name to write: with one of the listed extensions, and, unless dontConfirmOverwrite, the user
    // asked before a file of that name is replaced.
    static QFileDialog* openSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                         const KeyValueList<QString>& filters, bool allFiles, bool allKnownTypes,
                                         bool dontConfirmOverwrite, NameAnswered answered);

    // The save dialog's rule: an answer that ends with none of the keys (case-sensitive) gets the first
    // key appended; an empty answer or an empty list leaves it as it is.
    static QString withListedExtension(const QString& fileName, const KeyValueList<QString>& filters);
    // The name a save dialog's answer becomes (`written`, with its extension): when that is another file
    // than the dialog answered and it exists, the user is asked whether to replace it, since the dialog
    // asked about the name as typed. `answered` gets the name, empty when the user says no; at once when
    // there is nothing to ask.
    static void confirmSaveName(QWidget* parent, const QString& answer, const QString& written, NameAnswered answered);

    static bool usesOverlayIcons();
    static QStringList listOfRegisteredOverlayIcons();

    // Tests switch the desktop's own dialogs off, so that Qt's dialog opens and can be typed into.
    static void setNativeDialogsAllowed(bool allowed);

private:
    static QFileDialog::Options withSeam(QFileDialog::Options options);
};

} // namespace vx
