#!/usr/bin/python3
"""The scenarios of scenarios.py, and one more that the HTTPS trial runs against the https
build (https_trial.py): a member's round of the site's pages, from the home page to the
three credential pages, a popup and a download.

    https_scenarios.py <scenario> --bin-dir DIR --pin-tool FILE --work DIR --tls-dir DIR --site URL ...
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (  # noqa: E402
    expect,
    focus,
    key,
    log,
    main,
    wait_for_no_window,
    wait_for_page,
    wait_for_window,
    wait_until,
    windows,
)
import scenarios  # noqa: E402
from scenarios import (  # noqa: E402
    SET1,
    SITE_HEADER_LINKS,
    credential_secrets,
    demo_account_store,
    expect_page_received,
    start_logged_in,
    wait_for_main_window,
)

# The home page, logged in: the header's links, then per race its race card (出馬表), its
# prediction (予想), its tally (集計) and its printable card (印刷用, a new window).
HOME_LINKS = {"shutsuba": 1, "yosou": 2, "syukei": 3, "card": 4}
# On a race card, from the credential panel's link: the three other races, the PDF, the CSV.
CARD_CSV_FROM_PANEL = 3 + 2


def go_home(trial, x_window):
    mark = trial.demo.mark()
    focus(x_window)
    key("alt+Home")
    trial.demo.wait_for_request(r"\[site\] GET /quenvel/index\.php\S* -> 200", mark, what="the home page again")
    wait_for_page("the home page", lambda text: "本日の開催" in text)


def follow_home_link(trial, x_window, which):
    """Tabs to the first race's link of that kind on the home page and follows it."""
    focus(x_window)
    key(*["Tab"] * (SITE_HEADER_LINKS + HOME_LINKS[which]), "Return")


def pages(trial):
    """Logged in over https: the three credential pages each receive set 1; the race
    card's CSV is saved to Downloads; the printable card opens in a window of its own."""
    demo, desktop = trial.demo, trial.desktop
    credential_secrets(trial, SET1)
    demo_account_store(trial, gII1=SET1["ii"], gI1=SET1["i"], gR1=SET1["r"],
                       gP1=scenarios.pin(trial, "encrypt", SET1["p"]), gPatMord="1")
    client, x_window, _, window = start_logged_in(trial)
    focus(x_window)
    wait_for_page("the home page to greet the member", lambda text: "ようこそ、" in text)

    for page in ("shutsuba", "yosou", "syukei"):
        mark = demo.mark()
        follow_home_link(trial, x_window, page)
        demo.wait_for_request(rf"\[site\] GET /quenvel/{page}\.php\?race=\S+ -> 200", mark)
        expect_page_received(trial, x_window, SET1, f"on {page}.php")
        log(f"{page}.php received the credentials")
        if page == "shutsuba":
            download_csv(trial, x_window)
        go_home(trial, x_window)

    # The printable card: a popup window, in the same session.
    mark = demo.mark()
    follow_home_link(trial, x_window, "card")
    demo.wait_for_request(r"\[site\] GET /quenvel/card\.php\?race=\S+ -> 200", mark)
    popup = wait_until("the card's popup window", lambda: windows("^出馬表 "))[0]
    focus(popup)
    wait_for_page("the popup to show the printable card", lambda text: "馬番" in text and "次のレース" in text)
    expect(len(windows("^出馬表 ")) == 1, "the card opened more than one window")
    log("the popup shows the printable card")
    expect(client.poll() is None, "the client ended")


def download_csv(trial, x_window):
    """On a race card whose credential panel's link has the keyboard: its CSV link, the save dialog's suggestion (Downloads) taken with
    Return, and the question whether to open the file answered with Return (いいえ)."""
    downloads = os.path.join(trial.desktop.home, "Downloads")
    os.makedirs(downloads, exist_ok=True)
    before = set(os.listdir(downloads))
    mark = trial.demo.mark()
    focus(x_window)
    key(*["Tab"] * CARD_CSV_FROM_PANEL, "Return")
    trial.demo.wait_for_request(r"\[site\] GET /quenvel/download/shutsuba\.csv\S* -> 200", mark)
    dialog = wait_until("the save dialog", lambda: windows("^名前を付けて保存$"))[0]
    focus(dialog)
    key("Return")

    def saved():
        new = [name for name in set(os.listdir(downloads)) - before if name.endswith(".csv")]
        return new if new else None

    name = wait_until("the CSV file in Downloads", saved)[0]
    with open(os.path.join(downloads, name), encoding="utf-8", errors="replace") as f:
        text = f.read()
    expect(len(text) > 0, f"the saved {name} is empty")
    log(f"saved {name} ({len(text)} characters)")
    # The question whether to open it (確認): Return answers いいえ.
    question = wait_for_window("確認")
    focus(question)
    key("Return")
    wait_for_no_window("確認")


# ---- Certificates that do not check out -------------------------------------------------


def untrusted_account_server(trial):
    """Nothing on the machine trusts the demo's authority: the client's log-in is refused
    before anything is sent, and the member is told why (the issuer is unknown) and that
    neither address nor password left the machine."""
    demo, eyes = trial.demo, trial.eyes
    demo_account_store(trial)
    trial.start("Pelorin")
    app = eyes.wait_app("Pelorin")
    message = eyes.wait_find(app, "the message that the server's certificate was refused", role="label",
                             name_regex="サーバーの証明書を確認できません（発行元が不明です）")
    text = eyes.name(message)
    log(f"the client says {text!r}")
    expect("送信していません" in text, f"the message does not say that nothing was sent: {text!r}")
    expect(not demo.requests(r"\[account\] "), "the account server was asked something: "
           + "; ".join(demo.requests(r"\[account\] ")))


def untrusted_pages(trial):
    """The system's store trusts the demo's authority, the web engine's does not: the
    log-in goes through, the home page is refused for its certificate and the site hears
    nothing; the log names the origin. (The message in the page's place is a child of the
    web view, which shows screen readers only the page: test_tlspages looks at it.)"""
    demo = trial.demo
    demo_account_store(trial)
    trial.start("Pelorin")
    demo.wait_for_request(r"\[account\] POST /_pelorin/auth\.php -> 200", 0)
    wait_for_main_window(trial)
    site = trial.demo.origins["site"]

    def refused():
        with open(os.path.join(trial.folder, "Pelorin.log"), encoding="utf-8", errors="replace") as f:
            return [line for line in f.read().splitlines()
                    if "certificate was refused" in line and site + "/quenvel/index.php" in line]

    log(wait_until("the client to log the refused home page", refused)[0])
    expect(not demo.requests(r"\[site\] "), "the site was asked something: " + "; ".join(demo.requests(r"\[site\] ")))


SCENARIOS = dict(scenarios.SCENARIOS, pages=pages, untrusted_account_server=untrusted_account_server,
                 untrusted_pages=untrusted_pages)

if __name__ == "__main__":
    sys.exit(main(SCENARIOS))
