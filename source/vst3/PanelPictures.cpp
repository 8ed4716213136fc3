/*
 * Decodes the panel's pictures from the module's resources through Windows Imaging and shares them
 * between views. PictureSet::get keeps one weak reference per scale, so a set lives only as long
 * as someone holds it and is decoded again when next wanted. A set is handed out whole or not at
 * all: one picture failing in decode makes get return null.
 */
#include "vst3/PanelPictures.h"

#include "vst3/ModuleHandle.h"

#include <wincodec.h>
#include <windows.h>

#include <array>
#include <mutex>

namespace vst3
{
namespace
{
/** A COM pointer released at the end of its scope. */
template <typename Interface> struct Com
{
    Interface* p = nullptr;
    ~Com()
    {
        if (p != nullptr)
            p->Release();
    }
    Interface* operator->() const { return p; }
    // For out parameters; it must be used while p is null, since a pointer already held would be
    // overwritten without its Release.
    Interface** operator&() { return &p; }
};

/** COM on this thread for the length of a decoding; a thread the host already set up keeps its own. */
struct ComScope
{
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComScope()
    {
        // S_FALSE, from a thread already initialised the same way, counts as success and needs its
        // CoUninitialize too; a refusal over a different threading mode must not get one.
        if (SUCCEEDED(result))
            CoUninitialize();
    }
};

bool decode(IWICImagingFactory& factory, int resource, Picture& picture)
{
    const auto module = moduleHandle();
    auto* found = FindResourceW(module, MAKEINTRESOURCEW(resource), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (found == nullptr)
        return false;
    auto* loaded = LoadResource(module, found);
    const auto size = SizeofResource(module, found);
    auto* bytes = static_cast<BYTE*>(LockResource(loaded));
    if (bytes == nullptr || size == 0)
        return false;

    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converted;
    // Each step uses the pointer the one before filled, and || stops at the first failure. The
    // stream reads the resource's bytes in place.
    if (FAILED(factory.CreateStream(&stream)) || FAILED(stream->InitializeFromMemory(bytes, size)) ||
        FAILED(
            factory.CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory.CreateFormatConverter(&converted)) ||
        FAILED(converted->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom)))
        return false;
    UINT width = 0, height = 0;
    if (FAILED(converted->GetSize(&width, &height)) || width == 0 || height == 0)
        return false;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    return SUCCEEDED(converted->CopyPixels(nullptr, width * 4, width * height * 4,
                                           reinterpret_cast<BYTE*>(picture.pixels.data())));
}
} // namespace

std::shared_ptr<const PictureSet> PictureSet::get(int scale)
{
    static std::mutex lock;
    static std::array<std::weak_ptr<const PictureSet>, 2> sets;
    if (scale != 1 && scale != 2)
        return nullptr;
    // Held during decoding too, so two views opening together decode a scale once.
    const std::lock_guard<std::mutex> guard(lock);
    auto& slot = sets[static_cast<std::size_t>(scale - 1)];
    if (auto existing = slot.lock())
        return existing;

    // Declared before factory so that the factory is released before COM is closed.
    const ComScope com;
    Com<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))))
        return nullptr;
    auto set = std::make_shared<PictureSet>();
    set->pixelScale = scale;
    set->pictures.resize(std::size(pictureNames));
    // Resources are numbered by scale and index: picture 3 at scale 2 is 2003.
    for (std::size_t i = 0; i < set->pictures.size(); ++i)
        if (!decode(*factory.p, scale * 1000 + static_cast<int>(i), set->pictures[i]))
            return nullptr;
    // Stored only once complete, so a failed call leaves the next one to try again.
    slot = set;
    return set;
}
} // namespace vst3
