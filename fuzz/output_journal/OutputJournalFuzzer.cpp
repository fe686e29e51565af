// Feeds arbitrary bytes to the reader of the output folder's journal, as they are and signed with a
// fixed key, so that the checks after the signature's see every kind of object; and to what a warning
// tells of a journal that is not followed.
#include "export/OutputJournal.h"
#include "export/OutputKey.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const OutputKey key = OutputKey::fromBytes(QByteArray(32, 'k'));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    volatile qsizetype total = 0;
    for (const QByteArray& journal :
         {bytes, key.signedJson("journal", QJsonDocument::fromJson(bytes).object(), true)}) {
        // What a warning tells of a journal that is not followed.
        const QByteArray staging = OutputJournal::stagingNamed(journal);
        total = total + staging.size() + qsizetype(OutputJournal::isSignedBy(journal, key));
        if (const auto read = OutputJournal::read(journal, key)) {
            total = total + read->moves.size() + read->removals.size() + read->staging.size();
            if (OutputJournal::read(read->toBytes(key), key)->moves.size() != read->moves.size()
                || staging != read->staging || !OutputJournal::isSignedBy(journal, key))
                __builtin_trap();
        }
    }
    return 0;
}
