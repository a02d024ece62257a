/*
 * Keeps a locked table of picture readers by extension and reads a stream through the matching
 * one, falling back to Qt for BMP and JPEG. Registration and lookup share one key form, so case
 * and a leading dot do not matter.
 */
#include "platform/ui/PictureFormats.h"

#include <QImage>

#include <map>
#include <mutex>

#include "platform/rtl/SysUtils.h"

namespace {

struct PictureFormat {
    std::string Description;
    TPictureReader Reader;
};

std::mutex& RegistryLock() {
    static std::mutex m;
    return m;
}

std::map<std::string, PictureFormat>& Registry() {
    static std::map<std::string, PictureFormat> formats;
    return formats;
}

std::string Key(const std::string& extension) {
    std::string e = UpperCase(extension);
    // Both ".pcx" and "PCX" become "PCX"; only one leading dot is dropped.
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    return e;
}

}  // namespace

void RegisterPictureFileFormat(const std::string& Extension, const std::string& Description, TPictureReader Reader) {
    std::lock_guard<std::mutex> lock(RegistryLock());
    // Registering an extension again replaces its earlier reader.
    Registry()[Key(Extension)] = PictureFormat{Description, std::move(Reader)};
}

void UnregisterPictureFileFormat(const std::string& Extension) {
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry().erase(Key(Extension));
}

bool PictureFileFormatRegistered(const std::string& Extension) {
    std::lock_guard<std::mutex> lock(RegistryLock());
    return Registry().count(Key(Extension)) != 0;
}

void ReadPictureStream(const std::string& Extension, TStream& Stream, TBitmap& Bitmap) {
    TPictureReader reader;
    {
        // The reader is copied out and the lock released before it runs, since a reader that used
        // the registry would otherwise deadlock on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(RegistryLock());
        auto it = Registry().find(Key(Extension));
        if (it != Registry().end()) reader = it->second.Reader;
    }
    if (reader) {
        reader(Stream, Bitmap);
        return;
    }
    Stream.SetPosition(0);
    std::string bytes(static_cast<size_t>(std::max<int64_t>(0, Stream.Size())), '\0');
    if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    const std::string k = Key(Extension);
    // Any other unregistered extension leaves this null and raises EInvalidGraphic.
    const char* format = k == "JPG" || k == "JPEG" ? "JPEG" : k == "BMP" ? "BMP" : nullptr;
    QImage image;
    if (!format || !image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), format))
        throw EInvalidGraphic("Bitmap image is not valid");
    Bitmap.Image() = std::move(image);
}
