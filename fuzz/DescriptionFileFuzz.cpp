// Fuzz target for the application manager's description file (ceappmgr/DescriptionFile.h), an
// INI text that comes with an application. Whatever the bytes: nothing reads outside them; a
// cabinet is taken only by a plain file name; and a description written with the component and
// cabinet read names the same cabinet again.

#include "DescriptionFile.h"

#include <cstddef>
#include <cstdint>

using gd::appmgr::DescriptionProblem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString component;
    QString cabinet;
    const DescriptionProblem problem = gd::appmgr::ParseDescription(bytes, component, cabinet);
    if (problem != DescriptionProblem::None) {
        if (!cabinet.isEmpty() || (problem == DescriptionProblem::NoComponent) != component.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (cabinet.isEmpty() || cabinet != cabinet.trimmed() || cabinet.contains('/') || cabinet.contains('\\')
        || cabinet.contains(',') || cabinet == "." || cabinet == "..")
        __builtin_trap();

    const QString again = QStringLiteral("[CEAppManager]\nComponent=%1\n[%1]\nCabFiles=%2\n").arg(component, cabinet);
    QString component2;
    QString cabinet2;
    if (gd::appmgr::ParseDescription(again.toUtf8(), component2, cabinet2) != DescriptionProblem::None
        || component2 != component || cabinet2 != cabinet)
        __builtin_trap();
    return 0;
}
