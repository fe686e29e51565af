#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// The record a packing run keeps in its output folder of what runs wrote there: each saved model file
// with the textures it names. A later run replaces only what the record names and removes only files
// that it names and no kept model still needs, so files the program did not write are never touched.
// Paths are relative to the output folder, with "/" separators.
class OutputRecord
{
public:
    // The record's file name inside the output folder.
    static QString fileName();

    // The record of an output folder; empty when there is none or it cannot be read (then nothing
    // counts as written by the program).
    static OutputRecord read(const QString& outputDirectory);
    // Replaces the record file as a whole; false when it cannot be written.
    bool write(const QString& outputDirectory) const;

    bool hasModel(const QString& model) const { return mModels.contains(model); }
    QStringList models() const { return mModels.keys(); }
    QStringList filesOf(const QString& model) const { return mModels.value(model); }
    void setModel(const QString& model, const QStringList& files) { mModels.insert(model, files); }
    void removeModel(const QString& model) { mModels.remove(model); }
    // Every file some model of the record names.
    QSet<QString> allFiles() const;

private:
    QMap<QString, QStringList> mModels;
};
