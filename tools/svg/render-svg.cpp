// Build tool: renders one SVG picture at the sizes asked for, each into the file named
// after it (".argb" raw pixels for the programs, ".png" for the icon theme; see
// SvgRaster::save).
//
// Usage: render-svg [--opacity ALPHA] SVG SIZE OUT [SIZE OUT ...]
// SIZE is a side ("32", a square) or a width and height in pixels ("400x64"); ALPHA, from
// 1 to 255, is each shape's opacity in 255ths (255 unless given).
// Exit status 1 when the SVG cannot be read, a size or an opacity is not a whole number
// above 0 or a picture cannot be written; 2 on wrong usage.

#include "SvgRaster.h"

#include <QGuiApplication>
#include <QSvgRenderer>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

std::optional<int> wholeAbove0(const QByteArray &text)
{
    bool whole = false;
    const int value = text.toInt(&whole);
    if (!whole || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<QSize> size(const QByteArray &text)
{
    const QList<QByteArray> sides = text.split('x');
    const std::optional<int> width = wholeAbove0(sides.value(0));
    const std::optional<int> height = sides.size() == 2 ? wholeAbove0(sides.value(1)) : width;
    if (sides.size() > 2 || !width || !height)
        return std::nullopt;
    return QSize(*width, *height);
}

} // namespace

int main(int argc, char *argv[])
{
    int first = 1;
    int alpha = 255;
    if (argc > 2 && std::strcmp(argv[1], "--opacity") == 0) {
        const std::optional<int> given = wholeAbove0(argv[2]);
        if (!given || *given > 255) {
            std::fprintf(stderr, "render-svg: not an opacity from 1 to 255: %s\n", argv[2]);
            return 1;
        }
        alpha = *given;
        first = 3;
    }
    if (argc - first < 3 || (argc - first) % 2 != 1) {
        std::fprintf(stderr, "usage: render-svg [--opacity ALPHA] SVG SIZE OUT [SIZE OUT ...]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen"); // a build step: no display needed
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[first]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render-svg: cannot read %s\n", argv[first]);
        return 1;
    }
    for (int i = first + 1; i + 1 < argc; i += 2) {
        const std::optional<QSize> pixels = size(argv[i]);
        if (!pixels) {
            std::fprintf(stderr, "render-svg: not a size: %s\n", argv[i]);
            return 1;
        }
        if (!SvgRaster::save(SvgRaster::render(renderer, *pixels, alpha / 255.0),
                             QString::fromLocal8Bit(argv[i + 1]))) {
            std::fprintf(stderr, "render-svg: cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
