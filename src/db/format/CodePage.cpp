/*
 * Maps the code page number from a table header to a Qt converter name, and converts between that
 * page's bytes and QString. Single-byte pages get a 256-entry decode table and a 65536-entry
 * encode table, built once per process under a mutex and shared by every TCodePage of that number.
 * Multi-byte pages create a fresh QStringDecoder or QStringEncoder on each call.
 */
#include "CodePage.h"

#include "DBEngineError.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <map>
#include <mutex>

namespace {

// SingleByte chooses the table path. Of the listed pages, only the four marked false (932, 936,
// 949, 950) go through Qt's converters on every call.
struct TCodePageName {
    int Number;
    const char* Name;
    bool SingleByte;
};

// The DOS and Windows code pages the engine's language drivers use.
constexpr TCodePageName KnownCodePages[] = {
    {437, "IBM437", true},        {737, "IBM737", true},        {775, "IBM775", true},
    {850, "IBM850", true},        {852, "IBM852", true},        {855, "IBM855", true},
    {857, "IBM857", true},        {860, "IBM860", true},        {861, "IBM861", true},
    {862, "IBM862", true},        {863, "IBM863", true},        {864, "IBM864", true},
    {865, "IBM865", true},        {866, "IBM866", true},        {869, "IBM869", true},
    {874, "windows-874", true},   {932, "Shift_JIS", false},    {936, "GBK", false},
    {949, "windows-949", false},  {950, "Big5", false},         {1250, "windows-1250", true},
    {1251, "windows-1251", true}, {1252, "windows-1252", true}, {1253, "windows-1253", true},
    {1254, "windows-1254", true}, {1255, "windows-1255", true}, {1256, "windows-1256", true},
    {1257, "windows-1257", true}, {1258, "windows-1258", true},
};

// A linear search over the list; any number not in it gives nullptr.
const TCodePageName* Lookup(int number) {
    for (const auto& cp : KnownCodePages) {
        if (cp.Number == number)
            return &cp;
    }
    return nullptr;
}

} // namespace

const char* TCodePage::ConverterName(int number) {
    const TCodePageName* cp = Lookup(number);
    return cp ? cp->Name : nullptr;
}

// A table is opened far more often than a code page is new to the process.
std::shared_ptr<const TCodePage::TTables> TCodePage::SingleByteTables(int number,
                                                                      const char* name) {
    static std::mutex lock;
    static std::map<int, std::shared_ptr<const TCodePage::TTables>> built;
    // The lock is held while a page's tables are built, so two threads never build the same page
    // twice. A page whose converter is invalid is not stored and is tried again on the next call.
    const std::lock_guard<std::mutex> guard(lock);
    const auto found = built.find(number);
    if (found != built.end())
        return found->second;
    QStringDecoder decoder(name);
    if (!decoder.isValid())
        return nullptr;
    auto tables = std::make_shared<TTables>();
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        // Each byte is decoded on its own. A byte that does not give exactly one UTF-16 unit
        // becomes U+FFFD.
        const QString one = decoder.decode(QByteArrayView(&byte, 1));
        tables->Decode[static_cast<std::size_t>(b)] =
            one.size() == 1 ? one.at(0).unicode() : u'\uFFFD';
    }
    tables->Encode.assign(0x10000, 0);
    // The loop runs from 255 down to 1, so where two bytes decode to the same unit the lower byte
    // wins. Byte 0 and U+FFFD are never entered, which leaves U+0000 without a code.
    for (int b = 255; b >= 1; --b) {
        const char16_t unit = tables->Decode[static_cast<std::size_t>(b)];
        if (unit != u'\uFFFD')
            tables->Encode[unit] = static_cast<std::uint8_t>(b);
    }
    built.emplace(number, tables);
    return tables;
}

TCodePage::TCodePage(int number, const QString& where) : FNumber(number) {
    const TCodePageName* cp = Lookup(number);
    if (cp && cp->SingleByte)
        FTables = SingleByteTables(cp->Number, cp->Name);
    // Raises both for a number not in the list and for a multi-byte page that Qt cannot convert.
    if (!cp || (!FTables && !QStringDecoder(cp->Name).isValid()))
        throw EDBEngineError(DBErrorCode::General,
                             QStringLiteral("%1: unknown code page %2").arg(where).arg(number));
    FName = cp->Name;
}

QString TCodePage::Decode(std::span<const std::uint8_t> bytes) const {
    if (FTables) {
        // On the table path the text has exactly one QChar per byte.
        QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
        QChar* out = text.data();
        for (std::uint8_t b : bytes)
            *out++ = QChar(FTables->Decode[b]);
        return text;
    }
    QStringDecoder decoder(FName);
    return decoder.decode(QByteArrayView(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size())));
}

std::optional<QByteArray> TCodePage::Encode(const QString& text) const {
    if (FTables) {
        QByteArray bytes(text.size(), Qt::Uninitialized);
        char* out = bytes.data();
        for (const QChar c : text) {
            const std::uint8_t b = FTables->Encode[c.unicode()];
            // A zero in the table means "no code", so the first such character fails the whole
            // text.
            if (b == 0)
                return std::nullopt;
            *out++ = static_cast<char>(b);
        }
        return bytes;
    }
    QStringEncoder encoder(FName);
    QByteArray bytes = encoder.encode(text);
    // Any character the multi-byte encoder cannot represent sets its error flag, and the whole
    // text is refused.
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}
