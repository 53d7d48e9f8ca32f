// Files the web site offers for download, as the real service offers its race cards
// and data: a race's card as a one-page PDF and its horses as CSV. Both are sent as
// attachments, so a browser saves them instead of showing them.
#include "Demo.h"
#include "RaceCard.h"
#include "Web.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const Race &requestedRace(const httplib::Request &req)
{
    const Race *race = findRace(web::field(web::queryFields(req), "race"));
    return race ? *race : races().front();
}

std::string raceTitle(const Race &race)
{
    return std::string(race.venue) + std::to_string(race.number) + "R " + race.name;
}

std::string oddsText(double value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The ASCII name for old browsers and the Japanese one (RFC 6266) for the others.
void sendAttachment(httplib::Response &res, const std::string &body, const char *contentType,
                    const std::string &asciiName, const std::string &japaneseName)
{
    res.set_header("Content-Disposition",
                   "attachment; filename=\"" + asciiName + "\"; filename*=UTF-8''" + web::percentEncode(japaneseName));
    res.set_content(body, contentType);
}

// The race's horses, one line each; UTF-8 with a byte-order mark, so that spreadsheet
// programs read the Japanese text as such, and CR LF line ends.
std::string raceCsv(const Race &race)
{
    std::string csv = "\xEF\xBB\xBF"
                      "レース,コース,発走,馬番,馬名,騎手,単勝,予想印,着順\r\n";
    for (const Horse &horse : race.horses) {
        csv += raceTitle(race) + "," + race.course + "," + race.post + "," + std::to_string(horse.number) + ","
            + horse.name + "," + horse.jockey + "," + oddsText(horse.odds) + "," + horse.mark + ","
            + (horse.finish > 0 ? std::to_string(horse.finish) : std::string()) + "\r\n";
    }
    return csv;
}

// UTF-8 (the demo's own texts, all valid and within the BMP) to UTF-16BE, written as
// a PDF hex string.
std::string pdfText(std::string_view utf8)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex = "<";
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        unsigned code;
        if (byte < 0x80) {
            code = byte;
            i += 1;
        } else if (byte < 0xE0) {
            code = (byte & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            i += 2;
        } else {
            code = (byte & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6
                | (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            i += 3;
        }
        for (int shift = 12; shift >= 0; shift -= 4)
            hex += digits[(code >> shift) & 0xFu];
    }
    return hex + ">";
}

// One line of text at (x, y) points from the bottom left of the page: the Latin runs in
// Helvetica, whose widths every reader knows, the Japanese ones in the Japanese font.
std::string textAt(double x, double y, int size, std::string_view utf8)
{
    char start[64];
    std::snprintf(start, sizeof start, "BT 1 0 0 1 %.1f %.1f Tm ", x, y);
    std::string text = start;
    const std::string sizeText = " " + std::to_string(size) + " Tf ";
    size_t i = 0;
    while (i < utf8.size()) {
        const bool latin = static_cast<unsigned char>(utf8[i]) < 0x80;
        size_t end = i;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) < 0x80) == latin)
            ++end;
        const std::string_view run = utf8.substr(i, end - i);
        if (latin) {
            std::string escaped;
            for (const char c : run) {
                if (c == '(' || c == ')' || c == '\\')
                    escaped += '\\';
                escaped += c;
            }
            text += "/F2" + sizeText + "(" + escaped + ") Tj ";
        } else {
            text += "/F1" + sizeText + pdfText(run) + " Tj ";
        }
        i = end;
    }
    return text + "ET\n";
}

std::string ruleAt(double y)
{
    char line[64];
    std::snprintf(line, sizeof line, "0.5 w 50 %.1f m 545 %.1f l S\n", y, y);
    return line;
}

// An A4 page in fonts every PDF reader has (not embedded: the reader takes its own
// Gothic face for the Japanese text), so the file stays a few kilobytes.
std::string racePdf(const Race &race)
{
    std::string page = textAt(50, 780, 18, "出馬表　" + raceTitle(race));
    page += textAt(50, 756, 11, std::string(race.course) + "　発走 " + race.post);
    const double columns[] = {50, 95, 250, 360, 420};
    const char *headings[] = {"馬番", "馬名", "騎手", "単勝", "予想印"};
    double y = 720;
    for (int i = 0; i < 5; ++i)
        page += textAt(columns[i], y, 11, headings[i]);
    page += ruleAt(y - 6);
    for (const Horse &horse : race.horses) {
        y -= 22;
        page += textAt(columns[0], y, 11, std::to_string(horse.number));
        page += textAt(columns[1], y, 11, horse.name);
        page += textAt(columns[2], y, 11, horse.jockey);
        page += textAt(columns[3], y, 11, oddsText(horse.odds));
        page += textAt(columns[4], y, 11, horse.mark);
    }
    page += ruleAt(y - 8);
    page += textAt(50, y - 30, 10, std::string("見解: ") + race.comment);
    page += textAt(50, 40, 9, "FalvanePelorin デモサービス");

    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "endstream",
        "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5 /Encoding /UniJIS-UCS2-HW-H "
        "/DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiKakuGo-W5 "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R "
        "/DW 1000 /W [231 325 500] >>",
        "<< /Type /FontDescriptor /FontName /HeiseiKakuGo-W5 /Flags 4 /FontBBox [-92 -250 1010 922] "
        "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 737 /StemV 80 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

void addDownloadRoutes(httplib::Server &server)
{
    server.Get("/quenvel/download/shutsuba\\.pdf", [](const httplib::Request &req, httplib::Response &res) {
        const Race &race = requestedRace(req);
        sendAttachment(res, racePdf(race), "application/pdf", std::string("shutsuba-") + race.id + ".pdf",
                       "出馬表_" + std::string(race.venue) + std::to_string(race.number) + "R.pdf");
    });
    server.Get("/quenvel/download/shutsuba\\.csv", [](const httplib::Request &req, httplib::Response &res) {
        const Race &race = requestedRace(req);
        sendAttachment(res, raceCsv(race), "text/csv; charset=UTF-8", std::string("shutsuba-") + race.id + ".csv",
                       "出馬表_" + std::string(race.venue) + std::to_string(race.number) + "R.csv");
    });
}
