#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The character set of a table, chosen by the code page number its header
// holds (437, 850, 1252, ...). Single-byte code pages convert through tables
// built once per code page and shared by every table; the multi-byte ones go
// through Qt's converter.
class TCodePage {
public:
    // Raises EDBEngineError(General) naming `where` for a code page we cannot decode.
    TCodePage(int number, const QString& where);

    int Number() const { return FNumber; }
    QString Decode(std::span<const std::uint8_t> bytes) const;
    // The bytes of `text`, or std::nullopt when a character has no code in this page.
    std::optional<QByteArray> Encode(const QString& text) const;

    // The converter name of a code page, or nullptr when it is not one we know.
    static const char* ConverterName(int number);

private:
    struct TTables {
        std::array<char16_t, 256> Decode{};
        std::vector<std::uint8_t> Encode; // UTF-16 unit -> byte, 0 where the page has none
    };
    // The tables of a single-byte code page, built on first use; null when Qt
    // has no converter for it.
    static std::shared_ptr<const TTables> SingleByteTables(int number, const char* name);

    int FNumber;
    const char* FName;
    std::shared_ptr<const TTables> FTables; // single-byte pages only
};
