/*
 * Carries out the commands behind the balloon's buttons. A click calls triggerExecution, which
 * leaves exec to the event loop; the two ignore commands then record their key, globally or in a
 * document, and emit revalidate last, so that the new entry is in place when validation runs
 * again.
 */
#include "qel_tools/widgets/validation/GValidateButton.h"

#include "qel_tools/core/GSerializable.h"
#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>

namespace vx {

GValidateButton::GValidateButton(const QString& text)
    : QObject(nullptr)
    , mText(text)
{
}

void GValidateButton::triggerExecution()
{
    // With this object as the timer's context, exec is dropped if the command is deleted before
    // the timer fires.
    QTimer::singleShot(0, this, &GValidateButton::exec);
}

GValidateButtonIgnoreGlobal::GValidateButtonIgnoreGlobal(const QString& key)
    : GValidateButton(QCoreApplication::translate("GValidateButtonIgnoreGlobal", "Ignore always"))
    , mKey(key)
{
}

void GValidateButtonIgnoreGlobal::exec()
{
    GGlobalIgnoreList::instance()->ignoreWarning(mKey, true);
    emit revalidate();
}

GValidateButtonIgnoreFile::GValidateButtonIgnoreFile(GSerializable* file, const QString& key)
    : GValidateButton(QCoreApplication::translate("GValidateButtonIgnoreFile", "Ignore in file"))
    , mFile(file)
    , mKey(key)
{
}

void GValidateButtonIgnoreFile::exec()
{
    // The pointer turns null when the document is deleted; then nothing is stored, but validation
    // is still asked for.
    if (mFile) {
        QStringList ignored = mFile->property("ignoredWarnings").toStringList();
        ignored.append(mKey);
        mFile->setProperty("ignoredWarnings", ignored);
    }
    emit revalidate();
}

} // namespace vx
