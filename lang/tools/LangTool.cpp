// Build-time helper of the language libraries: writes the toolbar records with their picture
// strips and the hand cursor from lang/common/toolbars.json into a folder that every
// language's resource file then takes in.
//
//   gd-langtool <toolbars.json> <output folder>
//
// Toolbar record <id>.bin: version 1, picture width, picture height, item count, then one
// command id per item (0 for a separator), each 16-bit little-endian. Picture strip <id>.png:
// one picture per non-separator item, side by side, 32 bits with alpha.

#include "CommandIcons.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>

namespace {

void PutWord(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        std::fprintf(stderr, "gd-langtool: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool WriteToolbar(const QJsonObject& toolbar, const QString& outDir)
{
    const int id = toolbar["id"].toInt();
    const int width = toolbar["width"].toInt();
    const int height = toolbar["height"].toInt();
    const QJsonArray items = toolbar["items"].toArray();
    if (id <= 0 || width <= 0 || height <= 0 || items.isEmpty()) {
        std::fprintf(stderr, "gd-langtool: toolbar %d is incomplete\n", id);
        return false;
    }
    QByteArray record;
    PutWord(record, 1);
    PutWord(record, width);
    PutWord(record, height);
    PutWord(record, static_cast<int>(items.size()));
    int pictures = 0;
    for (const auto& item : items) {
        PutWord(record, item.toInt());
        if (item.toInt() != 0)
            ++pictures;
    }
    QImage strip(width * pictures, height, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    int x = 0;
    for (const auto& item : items) {
        if (item.toInt() == 0)
            continue;
        painter.drawImage(x, 0, DrawCommandIcon(static_cast<std::uint32_t>(item.toInt()), std::min(width, height)));
        x += width;
    }
    painter.end();
    const QString base = outDir + '/' + QString::number(id);
    return WriteFile(base + ".bin", record) && strip.save(base + ".png", "PNG");
}

bool WriteCursor(const QString& outDir)
{
    int hotX = 0;
    int hotY = 0;
    const QImage cursor = DrawHandCursor(hotX, hotY);
    const QJsonObject hotSpot { { "hotX", hotX }, { "hotY", hotY } };
    return cursor.save(outDir + "/180.png", "PNG") && WriteFile(outDir + "/180.json", QJsonDocument(hotSpot).toJson());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gd-langtool <toolbars.json> <output folder>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "gd-langtool: cannot read %s\n", argv[1]);
        return 1;
    }
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(source.readAll(), &error);
    if (document.isNull()) {
        std::fprintf(stderr, "gd-langtool: %s: %s\n", argv[1], qPrintable(error.errorString()));
        return 1;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);
    for (const auto& toolbar : document.object()["toolbars"].toArray())
        if (!WriteToolbar(toolbar.toObject(), outDir))
            return 1;
    return WriteCursor(outDir) ? 0 : 1;
}
