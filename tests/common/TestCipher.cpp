/*
 * Checks the credential cipher end to end: the five-pass 256-bit HAVAL digest against fixed
 * digests and a plainly written padding, AES-256 in CFB-8 mode against a fixed vector and against
 * OpenSSL, the key derived from each key table's passphrase, and the Base64 layer with its lenient
 * decoder. The helpers in the anonymous namespace build inputs and reference outputs without the
 * code under test, so each comparison sets two independent constructions against each other.
 * EncryptSetting and DecryptSetting are checked for round trips, for foreign input, and for one
 * stored value that must keep decoding, which ties the key tables, the derivation and the mode
 * together.
 */
#include "Cp932.h"
#include "settings/CredentialCipher.h"
#include "settings/Haval.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <array>
#include <limits>
#include <openssl/evp.h>

namespace {

// Each byte is the low eight bits of i * 31 + 7, so neighbouring bytes differ; byte 9, for
// example, is 286, kept as 30.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 31 + 7);
    return bytes;
}

// Every byte value from 0 to 255 exactly once and in order, so a round trip covers zero, 0xFF and
// everything between.
QByteArray allByteValues()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

// The padded message written out plainly: message, padding byte, zeros, then the last ten
// bytes of the final block carry 0x29, 0x40 and the bit length, with as many blocks as
// it takes to hold the message, the padding byte and those ten bytes.
QByteArray referencePadded(const QByteArray &message, unsigned char paddingByte)
{
    // Rounds up to whole 128-byte blocks for the message, the padding byte and the ten trailer
    // bytes: 117 bytes need 117 + 11 = 128, one block, while 118 bytes need 129, two blocks.
    const qsizetype blocks = (message.size() + 1 + 10 + 127) / 128;
    // Zero-filled, so every byte between the padding byte and the trailer is already zero.
    QByteArray padded(blocks * 128, '\0');
    std::copy(message.cbegin(), message.cend(), padded.begin());
    padded[message.size()] = static_cast<char>(paddingByte);
    const qsizetype trailer = padded.size() - 10;
    padded[trailer] = '\x29';
    padded[trailer + 1] = '\x40';
    // The bit length goes out least significant byte first into the last eight bytes; a 3-byte
    // message gives 24, so 0x18 followed by seven zeros.
    quint64 bits = static_cast<quint64>(message.size()) * 8;
    for (int i = 0; i < 8; ++i, bits >>= 8)
        padded[trailer + 2 + i] = static_cast<char>(bits & 0xFF);
    return padded;
}

// One run of an OpenSSL cipher without padding, as a second opinion on our own CFB-8.
QByteArray openSslCipher(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    // Leaves spare room beyond the input; the result is trimmed to the bytes actually written.
    QByteArray out(data.size() + 32, '\0');
    int written = 0;
    int finalWritten = 0;
    const auto *ukey = reinterpret_cast<const unsigned char *>(key.constData());
    // An empty register is passed to OpenSSL as null; the ECB call below supplies an empty one
    // because ECB takes no register.
    const auto *uiv = iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(iv.constData());
    auto *uout = reinterpret_cast<unsigned char *>(out.data());
    // Short-circuits at the first call that does not return 1, so a failure at any step leaves ok
    // false.
    const bool ok = EVP_EncryptInit_ex(context, cipher, nullptr, ukey, uiv) == 1
        && EVP_CIPHER_CTX_set_padding(context, 0) == 1
        && EVP_EncryptUpdate(context, uout, &written, reinterpret_cast<const unsigned char *>(data.constData()),
                             static_cast<int>(data.size()))
            == 1
        && EVP_EncryptFinal_ex(context, uout + written, &finalWritten) == 1;
    // Freed before the result is checked, so the context is released on the failing path as well.
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return {};
    // Trims to the sum of the two calls' counts, which is the real output length.
    out.truncate(written + finalWritten);
    return out;
}

// A fixed AES-256 CFB-8 vector: a 32-byte key, a 16-byte register and 18 bytes of data, which run
// past 16 bytes so the last bytes are enciphered with a register made wholly of ciphertext.
const QByteArray Cfb8NistKey = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray Cfb8NistIv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray Cfb8NistPlain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172aae2d");
const QByteArray Cfb8NistCipher = QByteArray::fromHex("dc1f1a8520a64db55fcc8ac554844e889700");

} // namespace

// QTest runs these slots in declaration order; each function ending in _data fills the table that
// QFETCH reads in the function of the same name without the suffix, once per row.
class TestCipher : public QObject
{
    Q_OBJECT

private slots:
    void havalKnownDigests_data();
    void havalKnownDigests();
    void havalPaddingAtBlockEdges_data();
    void havalPaddingAtBlockEdges();
    void cfb8NistVector_data();
    void cfb8NistVector();
    void keyDerivation_data();
    void keyDerivation();
    void passphraseRendering_data();
    void passphraseRendering();
    void keySelection_data();
    void keySelection();
    void byteRoundTrip_data();
    void byteRoundTrip();
    void settingRoundTrip_data();
    void settingRoundTrip();
    void storedPinStaysReadable();
    void base64_data();
    void base64();
    void lenientDecode_data();
    void lenientDecode();
    void foreignStoredValue_data();
    void foreignStoredValue();
};

void TestCipher::havalKnownDigests_data()
{
    QTest::addColumn<QByteArray>("message");
    // An int column, narrowed to unsigned char before use.
    QTest::addColumn<int>("paddingByte");
    QTest::addColumn<QByteArray>("digest");
    // The published HAVAL-256/5 values (padding byte 0x01).
    QTest::newRow("published empty") << QByteArray() << 0x01
                                     << QByteArray("be417bb4dd5cfb76c7126f4f8eeb1553a449039307b1a3cd451dbfdc0fbbe330");
    QTest::newRow("published a") << QByteArray("a") << 0x01
                                 << QByteArray("de8fd5ee72a5e4265af0a756f4e1a1f65c9b2b2f47cf17ecf0d1b88679a3e22f");
    QTest::newRow("published dog") << QByteArray("The quick brown fox jumps over the lazy dog") << 0x01
                                   << QByteArray("b89c551cdfe2e06dbd4cea2be1bc7d557416c58ebb4d07cbc94e49f710c55be4");
    QTest::newRow("published cog") << QByteArray("The quick brown fox jumps over the lazy cog") << 0x01
                                   << QByteArray("60983bb8c8f49ad3bea29899b78cd741f4c96e911bbc272e5550a4f195a4077e");
    // The check value of the key derivation's variant (padding byte 0x80).
    QTest::newRow("variant alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz") << 0x80
                                      << QByteArray("1a1dc8099bdaa7f35b4da4e805f1a28fee909d8dee920198185cbcaed8a10a8d");
}

void TestCipher::havalKnownDigests()
{
    QFETCH(QByteArray, message);
    QFETCH(int, paddingByte);
    QFETCH(QByteArray, digest);
    const auto padding = static_cast<unsigned char>(paddingByte);
    // First of three routes to the digest; the reference padding and the pointer overload must
    // give the same hex.
    QCOMPARE(Haval::digest256Pass5(message, padding).toHex(), digest);
    // The plainly written padding agrees with the published values, so the block-edge
    // comparison below stands on firm ground.
    QCOMPARE(Haval::compress256Pass5(referencePadded(message, padding)).toHex(), digest);

    // Buffer of DigestSize bytes for the pointer overload, which writes the digest there instead
    // of returning it.
    unsigned char raw[Haval::DigestSize];
    Haval::digest256Pass5(reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<std::size_t>(message.size()), raw, padding);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(raw), sizeof(raw)).toHex(), digest);
}

void TestCipher::havalPaddingAtBlockEdges_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("blocks");
    // From offset 118 on the padding byte leaves no room for the trailer in its block.
    const std::array<std::pair<int, int>, 13> lengths = {{{0, 1},
                                                          {1, 1},
                                                          {117, 1},
                                                          {118, 2},
                                                          {119, 2},
                                                          {127, 2},
                                                          {128, 2},
                                                          {129, 2},
                                                          {245, 2},
                                                          {246, 3},
                                                          {255, 3},
                                                          {256, 3},
                                                          {373, 3}}};
    // Each pair is a message length and the block count it must pad to; 117/118 and 245/246
    // straddle the point where the trailer stops fitting, since 245 + 11 = 256 fills two blocks
    // exactly and 246 needs a third.
    for (const auto &[length, blocks] : lengths)
        QTest::addRow("%d bytes", length) << length << blocks;
}

void TestCipher::havalPaddingAtBlockEdges()
{
    QFETCH(int, length);
    QFETCH(int, blocks);
    const QByteArray message = patternBytes(length);
    // Both padding bytes are tried: the published one and the key derivation's.
    for (const unsigned char padding : {static_cast<unsigned char>(0x01), static_cast<unsigned char>(0x80)}) {
        const QByteArray padded = referencePadded(message, padding);
        // Confirms that the reference lands on the expected block count before it is used as the
        // yardstick.
        QCOMPARE(padded.size(), blocks * 128);
        QCOMPARE(Haval::digest256Pass5(message, padding).toHex(), Haval::compress256Pass5(padded).toHex());
    }
    // The padding byte alone must change the digest.
    QVERIFY(Haval::digest256Pass5(message, 0x01) != Haval::digest256Pass5(message, 0x80));
    // Appending a zero byte must change the digest; the bit length in the trailer is what tells
    // the two messages apart.
    QVERIFY(Haval::digest256Pass5(message) != Haval::digest256Pass5(message + '\0'));
}

void TestCipher::cfb8NistVector_data()
{
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("CFB8-AES256 encrypt") << true << Cfb8NistPlain << Cfb8NistCipher;
    QTest::newRow("CFB8-AES256 decrypt") << false << Cfb8NistCipher << Cfb8NistPlain;
}

void TestCipher::cfb8NistVector()
{
    QFETCH(bool, encrypt);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    // The whole vector must match in the direction the row chooses.
    QCOMPARE(CredentialCipher::cfb8(Cfb8NistKey, Cfb8NistIv, input, encrypt).toHex(), output.toHex());
    // Prefixes come out as prefixes: one byte in, one byte out, nothing held back.
    QCOMPARE(CredentialCipher::cfb8(Cfb8NistKey, Cfb8NistIv, input.left(5), encrypt).toHex(), output.left(5).toHex());
    // A key or register of the wrong size is refused rather than read past its end.
    QVERIFY(CredentialCipher::cfb8(Cfb8NistKey.left(16), Cfb8NistIv, input, encrypt).isEmpty());
    QVERIFY(CredentialCipher::cfb8(Cfb8NistKey, Cfb8NistIv.left(8), input, encrypt).isEmpty());
}

void TestCipher::keyDerivation_data()
{
    QTest::addColumn<int>("keySelector");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("table 1, PIN") << 1 << QByteArray("1234");
    // Rows mix short PINs with the full byte range and a 300-byte run, which spans many 16-byte
    // register turnovers.
    QTest::newRow("table 1, all byte values") << 1 << allByteValues();
    QTest::newRow("table 2, PIN") << 2 << QByteArray("9876");
    QTest::newRow("table 2, long pattern") << 2 << patternBytes(300);
}

void TestCipher::keyDerivation()
{
    QFETCH(int, keySelector);
    QFETCH(QByteArray, plain);
    // Rebuilt from the parts with OpenSSL's own CFB-8: the key is the variant digest of the
    // table's passphrase, the initial register the encryption of a zero block.
    const QByteArray key = Haval::digest256Pass5(CredentialCipher::passphrase(CredentialCipher::keyTable(keySelector)));
    const QByteArray iv = openSslCipher(EVP_aes_256_ecb(), key, {}, QByteArray(16, '\0'));
    // openSslCipher returns empty on failure, so this size check also catches a failed derivation.
    QCOMPARE(iv.size(), 16);
    const QByteArray expected = openSslCipher(EVP_aes_256_cfb8(), key, iv, plain);
    // CFB-8 adds no padding, so the reference is exactly as long as the plain text.
    QCOMPARE(expected.size(), plain.size());

    // encrypt must match the reference, and so must cfb8 with the same key and register, which
    // shows that encrypt is this derivation followed by cfb8.
    QCOMPARE(CredentialCipher::encrypt(plain, keySelector).toHex(), expected.toHex());
    QCOMPARE(CredentialCipher::cfb8(key, iv, plain, true).toHex(), expected.toHex());
    // decrypt under the same selector must invert it.
    QCOMPARE(CredentialCipher::decrypt(expected, keySelector).toHex(), plain.toHex());
}

void TestCipher::passphraseRendering_data()
{
    QTest::addColumn<QList<qint32>>("table");
    QTest::addColumn<QByteArray>("passphrase");
    // The extremes check that the most negative value is written in full with its sign and is not
    // negated into overflow.
    constexpr qint32 Min = std::numeric_limits<qint32>::min();
    constexpr qint32 Max = std::numeric_limits<qint32>::max();
    // Sixteen numbers, each in decimal with a minus where negative and no separator, concatenated
    // in order.
    QTest::newRow("extremes and signs") << QList<qint32> {Min, Max, 0,       -1,   1, 10,          -10, 100,
                                                          -7,  42,  1000000, -999, 5, -2147483647, 8,   9}
                                        << QByteArray("-21474836482147483647"
                                                      "0-1110-10100-7421000000-9995-214748364789");
    QTest::newRow("zeros") << QList<qint32>(16, 0) << QByteArray("0000000000000000");
}

void TestCipher::passphraseRendering()
{
    QFETCH(QList<qint32>, table);
    QFETCH(QByteArray, passphrase);
    std::array<qint32, 16> numbers {};
    // Copied into the fixed array of 16 that passphrase takes; every row supplies exactly 16.
    std::copy(table.cbegin(), table.cend(), numbers.begin());
    QCOMPARE(CredentialCipher::passphrase(numbers), passphrase);
}

void TestCipher::keySelection_data()
{
    QTest::addColumn<int>("keySelector");
    QTest::addColumn<int>("table");
    // Only selector 1 picks the first table; every other value tried here, 0, 2, 7 and -1, falls
    // to the second.
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("0") << 0 << 2;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("7") << 7 << 2;
    QTest::newRow("-1") << -1 << 2;
}

void TestCipher::keySelection()
{
    QFETCH(int, keySelector);
    QFETCH(int, table);
    const QByteArray plain("1234");
    const QByteArray table1 = CredentialCipher::encrypt(plain, 1);
    const QByteArray table2 = CredentialCipher::encrypt(plain, 2);
    // Without a difference between the tables, the comparison below would prove nothing.
    QVERIFY(table1 != table2);
    QCOMPARE(CredentialCipher::encrypt(plain, keySelector).toHex(), (table == 1 ? table1 : table2).toHex());
    // keyTable makes the same choice, compared through the passphrases it yields.
    QCOMPARE(CredentialCipher::passphrase(CredentialCipher::keyTable(keySelector)),
             CredentialCipher::passphrase(CredentialCipher::keyTable(table)));
}

void TestCipher::byteRoundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    // Empty and single-byte rows cover the edges; the last row supplies double-byte code-page
    // input.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one zero byte") << QByteArray(1, '\0');
    QTest::newRow("PIN") << QByteArray("1234");
    QTest::newRow("all byte values") << allByteValues();
    QTest::newRow("run of 0xFF") << QByteArray(40, '\xFF');
    QTest::newRow("double-byte characters") << Cp932::fromUnicode(QStringLiteral("暗証番号"));
}

void TestCipher::byteRoundTrip()
{
    QFETCH(QByteArray, plain);
    for (const int keySelector : {1, 2}) {
        const QByteArray cipher = CredentialCipher::encrypt(plain, keySelector);
        // CFB-8 enciphers byte for byte, so the length never changes.
        QCOMPARE(cipher.size(), plain.size());
        // Empty input has nothing to change, so the inequality is asserted only when there are
        // bytes.
        if (!plain.isEmpty())
            QVERIFY(cipher != plain);
        QCOMPARE(CredentialCipher::decrypt(cipher, keySelector).toHex(), plain.toHex());
    }
}

void TestCipher::settingRoundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<int>("storedLength");
    QTest::addColumn<int>("paddingCharacters");
    // Base64 takes four characters per started group of three bytes: four PIN bytes make two
    // groups, 8 characters, and the last group holds one byte and two '='.
    QTest::newRow("four-digit PIN") << QStringLiteral("1234") << 8 << 2;
    QTest::newRow("empty") << QString() << 0 << 0;
    QTest::newRow("three characters") << QStringLiteral("abc") << 4 << 0;
    // Two bytes a character in the code page: 8 bytes, not the 12 of UTF-8.
    QTest::newRow("kanji") << QStringLiteral("暗証番号") << 12 << 1;
    // Half-width katakana are one byte each in the code page: 4 bytes give 8 characters with two
    // '='.
    QTest::newRow("half-width katakana") << QStringLiteral("ｱｲｳｴ") << 8 << 2;
    // Four one-byte characters, the two-byte full-width digit and one more byte make 7 bytes:
    // three groups, 12 characters, and the last group holds one byte with two '='.
    QTest::newRow("mixed widths") << QStringLiteral("pin ９x") << 12 << 2;
}

void TestCipher::settingRoundTrip()
{
    QFETCH(QString, plain);
    QFETCH(int, storedLength);
    QFETCH(int, paddingCharacters);
    // Allows only the standard alphabet followed by at most two '=', which also rules out line
    // breaks.
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));

    const QString stored = EncryptSetting(plain, 1);
    QCOMPARE(stored.size(), storedLength);
    QVERIFY2(base64.match(stored).hasMatch(), qPrintable(stored));
    QCOMPARE(stored.count(QLatin1Char('=')), paddingCharacters);
    QCOMPARE(DecryptSetting(stored, 1), plain);
    // The stored form is the Base64 of the enciphered code-page bytes.
    QCOMPARE(CredentialCipher::decodeBase64(stored.toLatin1()),
             CredentialCipher::encrypt(Cp932::fromUnicode(plain), 1));
}

void TestCipher::storedPinStaysReadable()
{
    // A PIN stored by an earlier build must still read back: this pins the key tables, the
    // key derivation and the mode together. Any change here strands users' stored PINs.
    const QString stored = QStringLiteral("icrFoA==");
    QCOMPARE(DecryptSetting(stored, 1), QStringLiteral("1234"));
    // Pins encryption too: the same PIN must give the identical stored text, not merely text that
    // decrypts to it.
    QCOMPARE(EncryptSetting(QStringLiteral("1234"), 1), stored);
}

void TestCipher::base64_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("f") << QByteArray("f") << QByteArray("Zg==");
    QTest::newRow("fo") << QByteArray("fo") << QByteArray("Zm8=");
    QTest::newRow("foo") << QByteArray("foo") << QByteArray("Zm9v");
    QTest::newRow("foob") << QByteArray("foob") << QByteArray("Zm9vYg==");
    QTest::newRow("fooba") << QByteArray("fooba") << QByteArray("Zm9vYmE=");
    QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
    // Three bytes chosen so the output uses the two characters beyond letters and digits, '+' and
    // '/', each twice.
    QTest::newRow("both extra characters") << QByteArray("\xFB\xEF\xFF") << QByteArray("++//");
    // 90 bytes give 120 characters, past the 76 after which MIME-style encoders break lines, so
    // any inserted break would show.
    QTest::newRow("no line breaks") << QByteArray(90, 'x') << QByteArray("eHh4").repeated(30);
}

void TestCipher::base64()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    // Both directions are checked on well-formed text.
    QCOMPARE(CredentialCipher::encodeBase64(bytes), text);
    QCOMPARE(CredentialCipher::decodeBase64(text).toHex(), bytes.toHex());
}

void TestCipher::lenientDecode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    // A '=' ends only its own four-character group; decoding carries on with the next group, so
    // both groups add their bytes in sequence.
    QTest::newRow("padded group in the middle") << QByteArray("QQ==QUJD") << QByteArray("AABC");
    QTest::newRow("three bytes") << QByteArray("QUJD") << QByteArray("ABC");
    QTest::newRow("fourth is padding") << QByteArray("QUI=") << QByteArray("AB");
    QTest::newRow("third is padding") << QByteArray("QQ==") << QByteArray("A");
    // Once the third character is '=', the fourth is not read.
    QTest::newRow("third is padding, fourth is not") << QByteArray("QQ=A") << QByteArray("A");
    // Low bits left over after the last whole byte are dropped rather than rejected.
    QTest::newRow("unused low bits") << QByteArray("QR==") << QByteArray("A");
    // A final group of fewer than four characters yields nothing, even with '=' in it, as the next
    // two rows show.
    QTest::newRow("fewer than four") << QByteArray("QUJ") << QByteArray();
    QTest::newRow("incomplete last group") << QByteArray("QUJDRA") << QByteArray("ABC");
    QTest::newRow("incomplete last group with padding") << QByteArray("QUJDRA=") << QByteArray("ABC");
    // Outside the alphabet counts as zero bits.
    QTest::newRow("garbage") << QByteArray("!!!!@@@@") << QByteArray(6, '\0');
    // Four '=' give one zero byte: in the first two places '=' yields zero bits, and in the third
    // place it ends the group after one byte.
    QTest::newRow("padding only") << QByteArray("====") << QByteArray(1, '\0');
    // Bytes above 0x7F are outside the alphabet as well and decode as zeros, three per group.
    QTest::newRow("high bytes") << QByteArray("\xFF\x80\xC3\xA9") << QByteArray(3, '\0');
}

void TestCipher::lenientDecode()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CredentialCipher::decodeBase64(text).toHex(), bytes.toHex());
}

void TestCipher::foreignStoredValue_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("bytes");
    // Byte counts follow the lenient decoder: each whole group of four gives three bytes, and
    // leftover characters give nothing.
    QTest::newRow("punctuation") << QStringLiteral("!!!!@@@@") << 6;
    // 17 characters make four whole groups, 12 bytes; the spaces read as zero bits and the last
    // character is dropped.
    QTest::newRow("words") << QStringLiteral("not base64 at all") << 12;
    // toLatin1 turns the four full-width letters into four one-byte characters: one group, 3
    // bytes.
    QTest::newRow("full-width letters") << QStringLiteral("ＱＵＪＤ") << 3;
    QTest::newRow("too short") << QStringLiteral("QQ") << 0;
    // Enciphered under table 2 and read under table 1, this gives back four bytes, but not the
    // PIN.
    QTest::newRow("enciphered under table 2") << EncryptSetting(QStringLiteral("1234"), 2) << 4;
}

void TestCipher::foreignStoredValue()
{
    QFETCH(QString, stored);
    QFETCH(int, bytes);
    // No error and no crash: the text is meaningless, but it has come from that many bytes.
    const QString text = DecryptSetting(stored, 1);
    // Counts the deciphered bytes directly, because the text's length in characters depends on the
    // code page.
    QCOMPARE(CredentialCipher::decrypt(CredentialCipher::decodeBase64(stored.toLatin1()), 1).size(), bytes);
    // Non-empty bytes must produce non-empty text, and zero bytes must produce an empty string.
    QCOMPARE(text.isEmpty(), bytes == 0);
    QVERIFY(text != QStringLiteral("1234"));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestCipher)
#include "TestCipher.moc"
