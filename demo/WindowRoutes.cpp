// Pages of the web site that open windows of their own, as the real service's pages do:
// a printable race card opened from a link to a new window or by window.open with a
// size, a card that closes itself and opens the next one, and a page that asks for
// dozens of windows at once.
#include "Demo.h"
#include "Pages.h"
#include "RaceCard.h"
#include "Web.h"

#include <cstdio>

namespace {

// Set by the page that opens the windows; a card shows whether it came back, which is
// whether the window shares the member's session.
const char kSessionCookie[] = "quenvel_session";

std::string title(const Race &race)
{
    return std::string(race.venue) + std::to_string(race.number) + "R " + race.name;
}

std::string cardLink(const Race &race)
{
    return std::string("/quenvel/card.php?race=") + race.id;
}

std::string odds(double value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

bool hasSession(const httplib::Request &req)
{
    const std::string cookies = req.get_header_value("Cookie");
    return cookies.find(std::string(kSessionCookie) + "=member") != std::string::npos;
}

void windowsPage(httplib::Response &res)
{
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=member; Path=/; HttpOnly");
    std::string body
        = "<p>ページが開く別ウィンドウのデモです。クエンベルキットでは、別ウィンドウは同じ会員のまま"
          "小さなウィンドウで開きます。</p>\n<h2>出馬表（印刷用）を別ウィンドウで</h2>\n<ul class=\"links\">\n";
    for (const Race &race : races()) {
        body += "<li><a href=\"" + cardLink(race) + "\" target=\"_blank\">" + web::html(title(race))
            + "</a>　<button type=\"button\" onclick=\"window.open('" + cardLink(race)
            + "', 'card', 'width=560,height=480')\">小さなウィンドウで開く</button></li>\n";
    }
    body += "</ul>\n<h2>ウィンドウをたくさん開くページ</h2>\n<p><a href=\"/quenvel/popups.php\">"
            "ボタンひとつで 20 個のウィンドウを開くページ</a>（クエンベルキットが開くのは 5 個までです）</p>";
    web::sendHtml(res, pages::layout(pages::Origin::Site, "別ウィンドウ", body));
}

// A race card for printing, small enough for a popup window: no navigation bar.
void card(const httplib::Request &req, httplib::Response &res)
{
    const Race *found = findRace(web::field(web::queryFields(req), "race"));
    const Race &race = found ? *found : races().front();
    const Race *next = nullptr;
    for (size_t i = 0; i < races().size(); ++i) {
        if (&races()[i] == &race)
            next = &races()[(i + 1) % races().size()];
    }
    std::string body = "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n<title>出馬表 "
        + web::html(title(race))
        + "</title>\n<link rel=\"stylesheet\" href=\"/static/pelorin.css\">\n</head>\n<body>\n<main>\n<h1>"
        + web::html(title(race)) + "</h1>\n<p class=\"notice\">" + race.course + "　発走 " + race.post + "</p>\n";
    body += hasSession(req) ? "<p id=\"session\">会員としてご覧いただいています。</p>\n"
                            : "<p id=\"session\" class=\"error\">会員情報が届いていません。</p>\n";
    body += "<table>\n<thead><tr><th class=\"num\">馬番</th><th>馬名</th><th>騎手</th><th class=\"num\">単勝</th>"
            "</tr></thead>\n<tbody>\n";
    for (const Horse &horse : race.horses) {
        body += "<tr><td class=\"num\">" + std::to_string(horse.number) + "</td><td>" + horse.name + "</td><td>"
            + horse.jockey + "</td><td class=\"num\">" + odds(horse.odds) + "</td></tr>\n";
    }
    body += "</tbody>\n</table>\n<p><a id=\"next\" href=\"" + cardLink(*next) + "\" target=\"_blank\">次のレース（"
        + web::html(title(*next))
        + "）を別ウィンドウで</a></p>\n"
          "<p><button type=\"button\" id=\"close\" onclick=\"window.close()\">閉じる</button></p>\n"
          "</main>\n</body>\n</html>\n";
    web::sendHtml(res, body);
}

void manyWindows(httplib::Response &res)
{
    const std::string body = "<p>ボタンを押すと、このページは 20 個のウィンドウを一度に開こうとします。"
                             "クエンベルキットは同時に 5 個までしか開きません。</p>\n"
                             "<p><button type=\"button\" id=\"many\" onclick=\"for (let i = 0; i &lt; 20; ++i) "
                             "window.open('"
        + cardLink(races().front()) + "&amp;n=' + i)\">20 個のウィンドウを開く</button></p>";
    web::sendHtml(res, pages::layout(pages::Origin::Site, "たくさんのウィンドウ", body));
}

} // namespace

void addWindowRoutes(httplib::Server &server)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    server.Get("/quenvel/windows\\.php", [](Req, Res res) { windowsPage(res); });
    server.Get("/quenvel/card\\.php", [](Req req, Res res) { card(req, res); });
    server.Get("/quenvel/popups\\.php", [](Req, Res res) { manyWindows(res); });
}
