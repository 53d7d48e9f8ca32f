// Build tool: renders one SVG picture at the square sizes asked for, each into the file
// named after it (".argb" raw pixels for the notifier, ".png" for the icon theme; see
// SvgRaster::save).
//
// Usage: render-svg SVG SIDE OUT [SIDE OUT ...]
// Exit status 1 when the SVG cannot be read, a size is not a whole number above 0 or a
// picture cannot be written; 2 on wrong usage.

#include "SvgRaster.h"

#include <QGuiApplication>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: render-svg SVG SIDE OUT [SIDE OUT ...]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen"); // a build step: no display needed
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render-svg: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i + 1 < argc; i += 2) {
        bool whole = false;
        const int side = QByteArray(argv[i]).toInt(&whole);
        if (!whole || side <= 0) {
            std::fprintf(stderr, "render-svg: not a size: %s\n", argv[i]);
            return 1;
        }
        if (!SvgRaster::save(SvgRaster::render(renderer, QSize(side, side)), QString::fromLocal8Bit(argv[i + 1]))) {
            std::fprintf(stderr, "render-svg: cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
