/*
 * Holds a validation message as a handle to a reference-counted record. Copying a state copies
 * only the pointer, which does not detach on writing, so addButton and isIgnored work on the
 * record that the copies share. When the last copy goes, the record goes too and releases its
 * buttons.
 */
#include "qel_tools/widgets/validation/GValidationState.h"

#include "qel_tools/core/GSerializable.h"
#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"
#include "qel_tools/widgets/validation/GValidateButton.h"

#include <QPointer>
#include <QSharedData>
#include <QVariant>

namespace vx {

class GValidationStatePrivate : public QSharedData
{
public:
    enum IgnoreAnswer
    {
        NotAsked = 0,
        Ignored = 1,
        NotIgnored = 2
    };

    ~GValidationStatePrivate()
    {
        // A button whose click is still being handled must outlive this turn of the event loop.
        for (GValidateButton* button : std::as_const(buttons))
            button->deleteLater();
    }

    GValidationState::State state = GValidationState::Info;
    QString message;
    QString key;
    // Owned by the record: a pointer from buttons() may be kept only as long as some copy of the
    // state lives.
    QList<GValidateButton*> buttons;
    // Turns null when the document is deleted; isIgnored then asks only the global list.
    QPointer<GSerializable> file;
    int ignoreAnswer = NotAsked;
};

GValidationState::GValidationState(State state, const QString& key, GSerializable* file, const QString& message)
    : d(new GValidationStatePrivate)
{
    d->state = state;
    d->key = key;
    d->file = file;
    d->message = message;
}

// Defaulted here because the header only declares GValidationStatePrivate, and the shared pointer
// needs the full type to copy or release it.
GValidationState::GValidationState(const GValidationState& other) = default;
GValidationState& GValidationState::operator=(const GValidationState& other) = default;
GValidationState::~GValidationState() = default;

QString GValidationState::message() const
{
    return d->message;
}

GValidationState::State GValidationState::state() const
{
    return d->state;
}

QString GValidationState::key() const
{
    return d->key;
}

GSerializable* GValidationState::file() const
{
    return d->file;
}

bool GValidationState::hasButtons() const
{
    return !d->buttons.isEmpty();
}

QList<GValidateButton*> GValidationState::buttons() const
{
    return d->buttons;
}

GValidationState GValidationState::addButton(GValidateButton* button)
{
    // The record takes ownership, so a button must not be added to a second state that has its own
    // record: both would delete it.
    d->buttons.append(button);
    return *this;
}

GValidationState GValidationState::addIgnoreGlobal()
{
    return addButton(new GValidateButtonIgnoreGlobal(d->key));
}

GValidationState GValidationState::addIgnoreInFile(GSerializable* file)
{
    // Without a document the state comes back unchanged, so callers can chain the call without a
    // test. The document goes only to the button; the one isIgnored asks is still that of the
    // constructor.
    if (file)
        addButton(new GValidateButtonIgnoreFile(file, d->key));
    return *this;
}

bool GValidationState::isIgnored() const
{
    if (d->state == Error)
        return false;
    // The answer sits in the shared record, which a const method can write through this kind of
    // pointer. Later changes to either list are therefore seen only by states made afterwards.
    if (d->ignoreAnswer != GValidationStatePrivate::NotAsked)
        return d->ignoreAnswer == GValidationStatePrivate::Ignored;
    // A key found in the document settles the matter, and the global list is not asked.
    if (d->file && d->file->property("ignoredWarnings").toStringList().contains(d->key)) {
        d->ignoreAnswer = GValidationStatePrivate::Ignored;
        return true;
    }
    const bool ignored = GGlobalIgnoreList::instance()->isWarningIgnored(d->key);
    d->ignoreAnswer = ignored ? GValidationStatePrivate::Ignored : GValidationStatePrivate::NotIgnored;
    return ignored;
}

} // namespace vx
