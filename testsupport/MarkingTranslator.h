#pragma once

#include <QCoreApplication>
#include <QTranslator>

namespace vxtest {

// A translation that marks every text it is asked for ("«text»"), installed for its lifetime: a text
// shown without the marks did not go through tr().
class MarkingTranslator : public QTranslator
{
public:
    MarkingTranslator() { QCoreApplication::installTranslator(this); }
    ~MarkingTranslator() override { QCoreApplication::removeTranslator(this); }

    QString translate(const char*, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        return QStringLiteral("«") + QString::fromUtf8(sourceText) + QStringLiteral("»");
    }
    bool isEmpty() const override { return false; }
};

} // namespace vxtest
