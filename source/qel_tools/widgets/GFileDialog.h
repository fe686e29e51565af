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

    static QString buildFilterFromMap(const KeyValueList<QString>& filters, bool allFiles, bool allKnownTypes);

    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                   const KeyValueList<QString>& filters, bool allFiles, bool allKnownTypes);
    static QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                        const KeyValueList<QString>& filters, bool allFiles, bool allKnownTypes);
    // With a Qt filter string ("Images (*.png *.jpg);;All Files (*)").
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                   const QString& filter);
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   KeyValueList<QString> filters, bool allFiles, bool allKnownTypes,
                                   bool dontConfirmOverwrite);

    static QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                        const QString& filter, QString* selectedFilter, QFileDialog::Options options);
    static QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory,
                                        QFileDialog::Options options);
    static QUrl getExistingDirectoryUrl(QWidget* parent, const QString& caption, const QUrl& directory,
                                        QFileDialog::Options options, const QStringList& supportedSchemes);
    static QUrl getOpenFileUrl(QWidget* parent, const QString& caption, const QUrl& directory, const QString& filter,
                               QString* selectedFilter, QFileDialog::Options options,
                               const QStringList& supportedSchemes);
    static QList<QUrl> getOpenFileUrls(QWidget* parent, const QString& caption, const QUrl& directory,
                                       const QString& filter, QString* selectedFilter, QFileDialog::Options options,
                                       const QStringList& supportedSchemes);
    static QUrl getSaveFileUrl(QWidget* parent, const QString& caption, const QUrl& directory, const QString& filter,
                               QString* selectedFilter, QFileDialog::Options options,
                               const QStringList& supportedSchemes);

    // The save dialog's rule: an answer that ends with none of the keys (case-sensitive) gets the first
    // key appended; an empty answer or an empty list leaves it as it is.
    static QString withListedExtension(const QString& fileName, const KeyValueList<QString>& filters);
    // The save dialog of getSaveFileName (overwrite confirmed, no "All files" entry), opened modal to the
    // parent's window without a loop of its own: `answered` gets the name to write once the user has
    // answered, empty when the dialog was cancelled. The dialog deletes itself after the answer.
    static QFileDialog* openSaveFileDialog(QWidget* parent, const QString& caption, const QString& dir,
                                           const KeyValueList<QString>& filters,
                                           std::function<void(const QString&)> answered);
    // The name a save dialog's answer becomes (`written`, with its extension): when that is another file
    // than the dialog answered and it exists, the user is asked whether to replace it, since the dialog
    // asked about the name as typed. Empty when the user says no.
    static QString confirmedSaveName(QWidget* parent, const QString& answer, const QString& written);

    static bool usesOverlayIcons();
    static QStringList listOfRegisteredOverlayIcons();

    // Tests switch the desktop's own dialogs off, so that Qt's dialog opens and can be typed into.
    static void setNativeDialogsAllowed(bool allowed);

private:
    static QFileDialog::Options withSeam(QFileDialog::Options options);
};

} // namespace vx
