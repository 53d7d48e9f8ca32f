// bench_plot: draws the soak's memory curves into a PNG with Qt's own painter.
//
//   bench_plot DATA PNG
//
// DATA has one reading a line: "SERIES X KIB BASELINE_X", e.g. "client 40 190123 20";
// a series is drawn in a panel of its own, its PSS in MiB over X, with the baseline's
// value (the reading at BASELINE_X) and 1.05 times it as dashed lines.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// One panel's readings. Every line of the data file sets baselineX again, so the last line of a
// series decides it.
struct Series
{
    QList<QPointF> points; // x, MiB
    double baselineX = 0;
};

// Any name other than these two is used as its own title.
QString axisLabel(const QString &series)
{
    if (series == QLatin1String("client"))
        return QStringLiteral("Pelorin: process tree PSS (MiB) over navigations");
    if (series == QLatin1String("notifier"))
        return QStringLiteral("PelorinNews: PSS (MiB) over polls with an alert");
    return series;
}

void drawPanel(QPainter &p, const QRectF &area, const QString &name, const Series &series)
{
    const QRectF plot = area.adjusted(70, 34, -20, -40);
    // If no reading lies at baselineX, the first reading serves as the baseline. If several do,
    // the last one wins. A series always has at least one point, because main creates it only by
    // appending one.
    double baseline = series.points.first().y();
    for (const QPointF &point : series.points) {
        if (point.x() == series.baselineX)
            baseline = point.y();
    }
    // The range starts from the baseline and 1.05 times it, so both dashed lines always fall
    // inside the plot, even when every reading is lower.
    double low = baseline, high = baseline * 1.05;
    double maxX = 0;
    for (const QPointF &point : series.points) {
        low = std::min(low, point.y());
        high = std::max(high, point.y());
        maxX = std::max(maxX, point.x());
    }
    // Adds 10% of the range plus 0.5 MiB at each end. With a baseline of 200 and readings from 195
    // to 215, the range 195–215 becomes 192.5–217.5.
    const double pad = (high - low) * 0.1 + 0.5;
    low -= pad;
    high += pad;
    auto at = [&](double x, double y) {
        return QPointF(plot.left() + plot.width() * x / maxX, plot.bottom() - plot.height() * (y - low) / (high - low));
    };

    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawText(area.adjusted(10, 6, 0, 0), Qt::AlignLeft | Qt::AlignTop, axisLabel(name));
    p.drawRect(plot);
    // Value ticks on the left, x ticks below.
    const double step = std::max(0.5, std::pow(10.0, std::floor(std::log10((high - low) / 2))));
    for (double y = std::ceil(low / step) * step; y <= high; y += step) {
        const QPointF left = at(0, y);
        p.setPen(QPen(QColor(220, 220, 220), 1));
        p.drawLine(left, QPointF(plot.right(), left.y()));
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), left.y() - 8, 64, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(y, 'f', step < 1 ? 1 : 0));
    }
    for (const QPointF &point : series.points) {
        const QPointF below = at(point.x(), low);
        p.drawText(QRectF(below.x() - 20, plot.bottom() + 4, 40, 16), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(point.x()));
    }
    // The baseline and the 1.05 limit.
    p.setPen(QPen(QColor(40, 120, 40), 1, Qt::DashLine));
    p.drawLine(at(0, baseline), at(maxX, baseline));
    p.setPen(QPen(QColor(200, 40, 40), 1, Qt::DashLine));
    p.drawLine(at(0, baseline * 1.05), at(maxX, baseline * 1.05));
    p.drawText(at(0, baseline * 1.05) + QPointF(6, -4),
               QStringLiteral("1.05 × the reading at %1").arg(series.baselineX));
    // The curve.
    QPainterPath path(at(series.points.first().x(), series.points.first().y()));
    for (const QPointF &point : series.points)
        path.lineTo(at(point.x(), point.y()));
    p.setPen(QPen(QColor(20, 60, 160), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setBrush(QColor(20, 60, 160));
    for (const QPointF &point : series.points)
        p.drawEllipse(at(point.x(), point.y()), 3, 3);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_plot DATA PNG\n");
        return 2;
    }
    QFile data(QString::fromLocal8Bit(argv[1]));
    if (!data.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_plot: cannot read %s\n", argv[1]);
        return 2;
    }
    // The map finds a series by name, while order keeps the first-seen order, so panels stack as
    // the series first appear in the file rather than alphabetically.
    QMap<QString, Series> all;
    QStringList order;
    for (const QByteArray &line : data.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Blank or malformed lines are skipped. A field that is not a number reads as 0.
        if (fields.size() != 4)
            continue;
        const QString name = QString::fromLatin1(fields.at(0));
        if (!all.contains(name))
            order << name;
        Series &series = all[name];
        // Converts KiB to MiB: 190123 KiB becomes about 185.7 MiB.
        series.points.append({fields.at(1).toDouble(), fields.at(2).toDouble() / 1024.0});
        series.baselineX = fields.at(3).toDouble();
    }
    if (all.isEmpty()) {
        std::fprintf(stderr, "bench_plot: no readings in %s\n", argv[1]);
        return 2;
    }
    const int panelHeight = 300;
    // Each series gets a band 900 px wide and 300 px high, stacked downward.
    QImage image(900, panelHeight * static_cast<int>(order.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    for (qsizetype i = 0; i < order.size(); ++i)
        drawPanel(painter, QRectF(0, panelHeight * i, image.width(), panelHeight), order.at(i), all.value(order.at(i)));
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "bench_plot: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
