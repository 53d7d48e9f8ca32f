#include "settings/ClientSettings.h"

#include "settings/CredentialCipher.h"
#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"

#include <array>

namespace {

// How a value sits in the store: a decimal integer, text as it stands, or a PIN that is
// enciphered there and clear in memory.
enum class Kind
{
    Integer,
    Text,
    Pin
};

// One row per stored value: its name, its kind, its default (integers only; text
// defaults to empty) and where it lives in memory. The store is read and written in
// this order.
struct Field
{
    const char *name;
    Kind kind;
    int defaultValue;
    QString *(*text)(ClientSettings &);
    int *(*integer)(ClientSettings &);
};

using namespace SettingsNames;

// Top and Left have no fixed default: absent means "centre on the screen", so they are
// handled beside the table.
constexpr std::array<Field, 13> Fields {{
    {Width, Kind::Integer, DefaultWidth, nullptr, [](ClientSettings &s) { return &s.bounds.width; }},
    {Height, Kind::Integer, DefaultHeight, nullptr, [](ClientSettings &s) { return &s.bounds.height; }},
    {UserName, Kind::Text, 0, [](ClientSettings &s) { return &s.member.userName; }, nullptr},
    {Pass, Kind::Text, 0, [](ClientSettings &s) { return &s.member.pass; }, nullptr},
    {II1, Kind::Text, 0, [](ClientSettings &s) { return &s.member.set1.inetId; }, nullptr},
    {I1, Kind::Text, 0, [](ClientSettings &s) { return &s.member.set1.subscriber; }, nullptr},
    {R1, Kind::Text, 0, [](ClientSettings &s) { return &s.member.set1.pars; }, nullptr},
    {P1, Kind::Pin, 0, [](ClientSettings &s) { return &s.member.set1.pin; }, nullptr},
    {II2, Kind::Text, 0, [](ClientSettings &s) { return &s.member.set2.inetId; }, nullptr},
    {I2, Kind::Text, 0, [](ClientSettings &s) { return &s.member.set2.subscriber; }, nullptr},
    {R2, Kind::Text, 0, [](ClientSettings &s) { return &s.member.set2.pars; }, nullptr},
    {P2, Kind::Pin, 0, [](ClientSettings &s) { return &s.member.set2.pin; }, nullptr},
    {PatMord, Kind::Integer, DefaultPatMord, nullptr, [](ClientSettings &s) { return &s.member.patMord; }},
}};

// The PINs' cipher key selector, the same for both sets.
constexpr int PinKey = 1;

std::optional<int> readOptional(const SettingsStore &store, const char *name)
{
    // Two distinct defaults tell "absent or not a number" from any stored value.
    const int a = store.readInteger(name, 0);
    const int b = store.readInteger(name, 1);
    if (a != b)
        return std::nullopt;
    return a;
}

} // namespace

bool CredentialSet::isComplete() const
{
    return !inetId.isEmpty() && !subscriber.isEmpty() && !pars.isEmpty() && !pin.isEmpty();
}

ClientSettings ClientSettings::load(const SettingsStore &store)
{
    ClientSettings settings;
    settings.bounds.top = readOptional(store, Top);
    settings.bounds.left = readOptional(store, Left);
    for (const Field &field : Fields) {
        switch (field.kind) {
        case Kind::Integer:
            *field.integer(settings) = store.readInteger(field.name, field.defaultValue);
            break;
        case Kind::Text:
            *field.text(settings) = store.readString(field.name);
            break;
        case Kind::Pin:
            *field.text(settings) = DecryptSetting(store.readString(field.name), PinKey);
            break;
        }
    }
    // Only the two sets exist; anything else stored means the first.
    if (settings.member.patMord != 1 && settings.member.patMord != 2)
        settings.member.patMord = 1;
    return settings;
}

void ClientSettings::save(SettingsStore &store) const
{
    // The table hands out pointers into a value of its own; writing reads through them.
    ClientSettings self = *this;
    store.writeInteger(Top, bounds.top.value_or(0));
    store.writeInteger(Left, bounds.left.value_or(0));
    for (const Field &field : Fields) {
        switch (field.kind) {
        case Kind::Integer:
            store.writeInteger(field.name, *field.integer(self));
            break;
        case Kind::Text:
            store.writeString(field.name, *field.text(self));
            break;
        case Kind::Pin:
            store.writeString(field.name, EncryptSetting(*field.text(self), PinKey));
            break;
        }
    }
}
