#pragma once

// STAND-IN, to be replaced by the widget kit's GIcon (qel_tools/widgets/GIcon.h) once that library is
// on main: the same constructor, with none of the dark-file or SVG rendering of the real class.
#include <QIcon>
#include <QString>

class GIcon : public QIcon
{
public:
    explicit GIcon(const QString& normalFile, const QString& selectedFile = QString())
    {
        addFile(normalFile, QSize(), QIcon::Normal, QIcon::Off);
        if (!selectedFile.isEmpty())
            addFile(selectedFile, QSize(), QIcon::Selected, QIcon::Off);
    }
};
