#pragma once
// The program file's BINARY resources, found by type and id like resources of the program's
// own file: the capture module builds 131, 133, 135, 137, 138 and 142, the install packages
// (cabinet files, resources/CabPackage.cmake) 139 for a Pocket PC and 140 for a Smartphone
// (present once the client is built), and 141, the application manager's description file
// naming "setup.cab". Only the program (and
// tests) that link the object library glimmerdrift-binary-resources carry them.

#include <QByteArrayView>
#include <QResource>
#include <QString>

namespace gd::resources {

inline constexpr int IDR_CAPTURE_ARMV4 = 131;
inline constexpr int IDR_CAPTURE_ARMV4I = 133;
inline constexpr int IDR_CAPTURE_MIPS = 135;
inline constexpr int IDR_CAPTURE_SH3 = 137;
inline constexpr int IDR_CAPTURE_SH4 = 138;
inline constexpr int IDR_CAPTURE_X86 = 142;
inline constexpr int IDR_PACKAGE_POCKETPC = 139;
inline constexpr int IDR_PACKAGE_SMARTPHONE = 140;
inline constexpr int IDR_PACKAGE_DESCRIPTION = 141;

// The bytes of a resource of the type ("BINARY") and id; empty (null data) when there is none.
// The bytes stay valid for the life of the program.
inline QByteArrayView FindBinaryResource(const char* type, int id)
{
    if (!type || id <= 0)
        return {};
    const QResource resource(QStringLiteral(":/%1/%2").arg(QLatin1StringView(type)).arg(id));
    // Stored uncompressed, so the data is the resource itself and lives as long as the program.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    return QByteArrayView(reinterpret_cast<const char*>(resource.data()), resource.size());
}

} // namespace gd::resources
