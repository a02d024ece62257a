/*
 * Stores, loads and prints the picture of a report item. The bytes live in Picture or MetaFile,
 * and EsMetaFile decides which of the two is read and written; a TablaFichero name keeps both out
 * of the stored report. When printing, a named table first has its record image fetched through
 * LLCargarImagen, and then OutputKind selects a JSON record with the PNG in Base64, no output, or
 * painting on the canvas. The header test in IsReadablePng guards both loading and PictureWidth.
 */
#include "reports/LlistatsMotorImagen.h"

#include <algorithm>

#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/SysUtils.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorPintura.h"

tLLCargarImagen LLCargarImagen;

namespace {

// Reads from the current position to the end, not from the start, so data already consumed stays
// out.
std::string ReadAll(TStream& s) {
    std::string bytes(static_cast<std::size_t>(s.Size() - s.Position()), '\0');
    if (!bytes.empty()) s.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

void WriteAll(TStream& s, const std::string& bytes) {
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// A PNG whose header chunk can be read (signature, IHDR with a width and a height).
bool IsReadablePng(const std::string& b) {
    static const char sig[] = "\x89PNG\r\n\x1a\n";
    // 33 bytes are the 8 of the signature plus the whole IHDR chunk: 4 length, 4 type, 13 data, 4
    // checksum. The type therefore sits at 12, the width at 16 and the height at 20, and passing
    // this test makes those offsets valid to index.
    if (b.size() < 33 || b.compare(0, 8, std::string(sig, 8)) != 0 || b.compare(12, 4, "IHDR") != 0) return false;
    auto be32 = [&b](std::size_t at) {
        return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
               (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
    };
    return be32(16) != 0 && be32(20) != 0;
}

}  // namespace

const std::string& OnePixelPng() {
    // The length is passed explicitly because the literal holds zero bytes; without it the string
    // would end at the first one.
    static const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02"
        "\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\x60\x60\x60\x00\x00\x00\x04\x00"
        "\x01\xf6\x17\x38\x55\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        69);
    return png;
}

// Three bytes become four characters of 6 bits each: "Man" gives "TWFu". A remainder of one byte
// gives two characters and "==" ("M" gives "TQ=="), a remainder of two gives three and "=" ("Ma"
// gives "TWE="). Padding ends the text, so a caller that joins several results must pass multiples
// of three in all but the last.
std::string EncodeBase64Group(const uint8_t* data, size_t size) {
    static const char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
    if (size - i == 1) {
        uint32_t v = uint32_t(data[i]) << 16;
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += "==";
    } else if (size - i == 2) {
        uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

tLLImagen::tLLImagen(TComponent* owner) : tLLfItem(owner) {
    HeightCm = 2.0;
    WidthCm = 2.0;
}

const TClassInfo* tLLImagen::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<tLLImagen>("tLLImagen", tLLfItem::Class(), [](TPersistent* o) -> TPersistent* {
            return new tLLImagen(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            // The defaults given here repeat the member initialisers in the header; keep the two
            // alike.
            AddItemCondicion(c);
            c.AddString("TablaFichero").Member(&tLLImagen::TablaFichero);
            c.AddBoolean("EsMetaFile", false).Member(&tLLImagen::EsMetaFile);
            AddItemGeometry(c);
            AddItemRotacion(c);
            AddItemAnclajes(c);
            c.AddBoolean("AjustarImagenAlMarco", true).Member(&tLLImagen::AjustarImagenAlMarco);
        }
        return &c;
    }();
    return info;
}

// Relies on EsMetaFile being set before the binary data arrive. Bytes that fail the PNG header
// test are replaced by the one-pixel picture, so Picture is never left unreadable by a load.
void tLLImagen::ReadImagenBinario(TStream& s) {
    if (EsMetaFile) return;
    std::string bytes = ReadAll(s);
    Picture = IsReadablePng(bytes) ? bytes : OnePixelPng();
}

void tLLImagen::WriteImagenBinario(TStream& s) {
    if (EsMetaFile) return;
    // Writing changes the item: an empty Picture becomes the one-pixel PNG and stays so
    // afterwards.
    if (Picture.empty()) Picture = OnePixelPng();
    WriteAll(s, Picture);
}

void tLLImagen::ReadMetaFile(TStream& s) {
    if (!EsMetaFile) return;
    MetaFile = ReadAll(s);
}

void tLLImagen::WriteMetaFile(TStream& s) {
    if (!EsMetaFile) return;
    WriteAll(s, MetaFile);
}

void tLLImagen::DefineProperties(TFiler& filer) {
    tLLfItem::DefineProperties(filer);
    // The last argument says whether there is anything to store. The two conditions exclude each
    // other, so at most one of the properties is written, and neither is when the image comes from
    // a table.
    filer.DefineBinaryProperty(
        "ImagenBinario", [this](TStream& s) { ReadImagenBinario(s); }, [this](TStream& s) { WriteImagenBinario(s); },
        TablaFichero.empty() && !EsMetaFile);
    filer.DefineBinaryProperty(
        "MetaFile", [this](TStream& s) { ReadMetaFile(s); }, [this](TStream& s) { WriteMetaFile(s); },
        TablaFichero.empty() && EsMetaFile);
}

int tLLImagen::PictureWidth() const {
    if (!IsReadablePng(Picture)) return 0;
    // PNG numbers are stored with the high byte first: 00 00 01 2C gives 300.
    return (int(uint8_t(Picture[16])) << 24) | (int(uint8_t(Picture[17])) << 16) | (int(uint8_t(Picture[18])) << 8) |
           int(uint8_t(Picture[19]));
}

void tLLImagen::WriteBase64Png(TStream& out) const {
    const std::string& png = Picture.empty() ? OnePixelPng() : Picture;
    // Blocks of 510 bytes: a multiple of three, so the groups join without padding.
    for (std::size_t at = 0; at < png.size(); at += 510) {
        // Only the last block can be shorter: 1000 bytes go out as 510 and 490, giving 680 and 656
        // characters, with the padding at the very end.
        std::size_t n = std::min<std::size_t>(510, png.size() - at);
        WriteAll(out, EncodeBase64Group(reinterpret_cast<const uint8_t*>(png.data() + at), n));
    }
}

std::string tLLImagen::PngDataUri() const {
    TStringStream s;
    WriteBase64Png(s);
    return "data:image/png;base64," + s.DataString();
}

void tLLImagen::Imprimir(TComponent* reportComponent, TCanvas* canvas, bool, int zoom, const tLLOrigen& origin) {
    tLLInforme* report = CheckReport(reportComponent);
    if (!Trim(TablaFichero).empty()) {
        EsMetaFile = false;
        if (LLCargarImagen) {
            // The document reaches the hook as void*, converted from tLLDocument*, so the hook
            // must cast it back to exactly that type; it is null when the report's owner is no
            // document. A failed load or an unreadable picture prints nothing.
            if (!LLCargarImagen(dynamic_cast<tLLDocument*>(report->Owner()), TablaFichero, this, report) ||
                PictureWidth() == 0)
                return;
            // Only a detail band passes the picture's height on to the report, and this happens
            // before the output kind is looked at.
            if (report->Bandas && report->BandaActual >= 0 && report->BandaActual < report->Bandas->ComponentCount()) {
                tLLBanda* b = report->Bandas->GetBanda(report->BandaActual);
                if (b && b->TipoBanda == tLLTB_Detalle) report->AlturaImagenPendienteCm = HeightCm;
            }
        }
    }
    if (report->OutputKind == 10) {
        if (!report->ExportStream) return;
        // The record is written in pieces instead of through JsonWriteRecord, so the Base64 text
        // need not be built as one string.
        std::string head = ",{\"tipus\":\"imatge\"," + JsonGeometry(*this, origin) + ",\"png\":\"data:image/png;base64,";
        WriteAll(*report->ExportStream, head);
        WriteBase64Png(*report->ExportStream);
        WriteAll(*report->ExportStream, "\"}");
        return;
    }
    if (report->OutputKind == 8 || report->OutputKind == 9) return;
    LLPintaImagen(canvas, *this, zoom, origin);
}
