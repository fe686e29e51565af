#pragma once

#include <QList>
#include <QString>

// The model counts a bench over growing projects runs: those on its command line, else its defaults.
namespace benchcounts {

inline QList<int> modelCounts(int argc, char** argv, const QList<int>& defaults)
{
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QString::fromLocal8Bit(argv[i]).toInt());
    return counts.isEmpty() ? defaults : counts;
}

} // namespace benchcounts
