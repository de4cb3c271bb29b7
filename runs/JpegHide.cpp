// SPDX-License-Identifier: GPL-3.0-or-later
// The hide run's jpeg layout at both ends: a JPEG file read as its coefficients, never decoded to
// pixels, and the changed coefficients written back under the original's headers, never
// compressed anew.
#include <algorithm>
#include <limits>

#include "adaptive/jpeg/CoefficientCover.h"
#include "runs/HideSession.h"
#include "runs/Messages.h"
#include "runs/PictureFormats.h"

namespace velmoor::runs {

namespace {

// True only when both pictures have the same number of planes and each pair agrees in size in
// blocks, quantization table and coefficients. Passing both end iterators makes std::equal return
// false on a differing plane count instead of reading past the shorter list.
bool sameCoefficients(const image::JpegCoefficients& a, const image::JpegCoefficients& b) {
  return std::equal(a.planes().begin(), a.planes().end(), b.planes().begin(), b.planes().end(),
                    [](const image::CoefficientPlane& p, const image::CoefficientPlane& q) {
                      return p.widthInBlocks == q.widthInBlocks &&
                             p.heightInBlocks == q.heightInBlocks &&
                             p.quantization == q.quantization && p.coefficients == q.coefficients;
                    });
}

}  // namespace

// The stored JPEG facts are returned first; a pixel carrier is described afresh on each call. With
// neither loaded, as after a refused JPEG load, there is nothing to return.
std::optional<CarrierFacts> HideSession::carrierFacts() const {
  if (jpegFacts_) return jpegFacts_;
  if (carrier_) return describeCarrier(*carrier_);
  return std::nullopt;
}

Outcome HideSession::loadJpegOriginal(const std::filesystem::path& path) {
  // The previous original is dropped before the new file is read, so a refusal further down leaves
  // the session not ready, with capacity zero.
  carrier_.reset();
  originalPreview_.reset();
  jpegCarrier_.reset();
  jpegFacts_.reset();
  carrierReady_ = false;
  capacityBytes_ = 0;
  image::CoefficientsResult read = image::loadJpegCoefficients(path);
  if (!read.coefficients) {
    // Where the jpeg layout was meant for JPEG files only, another format is no error: the session
    // goes over to the pixel layout, the view is told, and the same path is loaded again as
    // pixels.
    if (read.kind == image::CodecErrorKind::NotThisFormat && jpegLayoutForJpegsOnly_) {
      useLayout(pixelLayout_);
      view_.layoutChosen(layout_);
      return loadOriginalFrom(path);
    }
    if (read.kind == image::CodecErrorKind::NotThisFormat)
      return refuse(
          FailureKind::Usage, text::kCannotWriteImage,
          reasonAbout(path, std::string(text::kNotAJpegCarrier) +
                                std::string(text::kNotAJpegCarrierWayOut.in(view_.frontEnd()))));
    return refuse(FailureKind::UnreadablePicture, text::kCannotLoad, reasonAbout(path, read.error));
  }
  CarrierFacts facts = describeJpegCarrier(*read.coefficients);
  const std::uint64_t capacity = facts.jpeg->capacity;
  // Tested before the preview is decoded, so a photograph with no room is never drawn.
  if (capacity == 0) {
    showBox(view_, text::kNotEnoughSpace, true, {}, Severity::Warning, FailureKind::NoCapacity);
    return Outcome::Refused;
  }
  // The panel shows the photograph decoded; the hide itself never goes near its pixels.
  if (view_.showsPictures()) {
    image::LoadResult shown = image::loadImage(path, image::FormatCode::Jpeg);
    // A failed decode refuses nothing, since the coefficients are already read; the load goes on
    // without a preview.
    if (shown.image) {
      originalPreview_ = std::move(shown.image);
      if (!originalPreview_->isGrayScale()) originalPreview_->promoteToTruecolour();
      // The coefficients are still in locals here, so a failed draw only has the preview to undo.
      if (!view_.drawOriginal(*originalPreview_)) {
        originalPreview_.reset();
        view_.setStatus(text::kWelcome);
        return Outcome::Refused;
      }
    }
  }
  // The session takes the carrier over only now, when no refusal can follow.
  jpegFacts_ = std::move(facts);
  jpegCarrier_ = std::move(read.coefficients);
  carrierReady_ = true;
  // Clamped while still 64 bits wide: a capacity of 3000000000 becomes 2147483647, where a bare
  // cast would give a negative number.
  capacityBytes_ = static_cast<std::int32_t>(
      std::min<std::uint64_t>(capacity, std::numeric_limits<std::int32_t>::max()));
  originalPath_ = path;
  view_.showOriginalPath(path);
  view_.setStatus(text::kWelcome);
  showBox(view_, capacityText(), false);
  return Outcome::Done;
}

// Gives saveWritten the JPEG forms of its steps: the name check, the encoding and the check of the
// written file. The last two dereference jpegCarrier_, so a JPEG original must have been loaded.
Outcome HideSession::saveJpegCarrier(const std::filesystem::path& messagePath) {
  const Outcome saved = saveWritten(
      messagePath,
      {kJpegSaveFilter, "jpg", "jpg", opt(originalPreview_), text::kJpegOutputFragile,
       [](const std::filesystem::path& target) -> std::optional<std::string> {
         // No value accepts the name; a string is the reason it is refused.
         if (namesJpegOutput(target)) return std::nullopt;
         return std::string(text::kJpegOutputNeeded);
       },
       [&](const image::ProgressCallback&) {
         image::CoefficientsEncodeResult encoded = image::encodeJpegCoefficients(*jpegCarrier_);
         return image::EncodeResult{std::move(encoded.bytes), std::move(encoded.error)};
       },
       // Every coefficient must read back as written: the hidden file lives in all of them.
       [&](const std::filesystem::path& file, const image::ProgressCallback&) {
         const image::CoefficientsResult back = image::loadJpegCoefficients(file);
         // A file that cannot be read back counts as a mismatch, and is tested first because the
         // comparison dereferences the result.
         return back.coefficients && sameCoefficients(*back.coefficients, *jpegCarrier_);
       }});
  if (saved == Outcome::Done) view_.note(text::kJpegOutputFragile);
  return saved;
}

}  // namespace velmoor::runs
