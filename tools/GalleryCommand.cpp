/*
 * Renders the KitGallery board into one picture file. The output name, the scale and leftover
 * arguments are dealt with first; then the typefaces are loaded, the board is built and rendered,
 * and the encoded bytes go out through writeOutputs. A missing -o is a UsageError, a failed encode
 * a runtime_error, so the two end in different exit statuses.
 */
#include "Commands.h"
#include "KitGallery.h"

#include "uikit/BrightoakTheme.h"
#include "uikit/ComponentSnapshot.h"

#include <ThudsmithFonts.h>

#include <iostream>

namespace td::cli
{
namespace
{
constexpr double minimumScale = 0.25;
constexpr double maximumScale = 4.0;

int runGallery (Arguments& args)
{
    const auto output = args.option ("-o");
    if (! output)
        throw UsageError ("missing -o FILE.png");
    const auto scale = static_cast<float> (args.number ("--scale", 1.0, minimumScale, maximumScale));
    args.expectEmpty();

    auto format = imageFormatFor (*output);
    const auto target = outputFile (*output);

    // Has to come before the board is constructed, as KitGallery relies on these typefaces.
    BrightoakTheme::loadEmbeddedTypefaces (ThudsmithFonts::NotoSansJPSubset_ttf, static_cast<size_t> (ThudsmithFonts::NotoSansJPSubset_ttfSize),
                                           ThudsmithFonts::JetBrainsMonoRegular_ttf,
                                           static_cast<size_t> (ThudsmithFonts::JetBrainsMonoRegular_ttfSize));
    KitGallery gallery;
    const auto image = brightoak::ComponentSnapshot::render (gallery, scale);
    const auto bytes = brightoak::ComponentSnapshot::encode (image, *format);
    // An empty block means that encoding failed; throwing here keeps an empty picture from being
    // written.
    if (bytes.isEmpty())
        throw std::runtime_error ("the picture could not be encoded");
    writeOutputs ({ { target, bytes } });

    std::cout << "wrote " << describeOutput (target) << " (" << image.getWidth() << " x " << image.getHeight() << " pixels)\n";
    return 0;
}
} // namespace

Command galleryCommand()
{
    return { "gallery", "render every UI kit widget in its states into one PNG",
             "-o FILE.png|FILE.jpg [--scale S (0.25 .. 4, default 1)]\n\n"
             "The picture is PNG, or JPEG for a name ending in .jpg or .jpeg; -o - writes PNG to standard output.",
             runGallery };
}
} // namespace td::cli
