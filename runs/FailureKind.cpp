// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/FailureKind.h"

#include <array>

#include "runs/Messages.h"

namespace velmoor::runs {

namespace {

// The kind is stored beside its name although the lookup never reads it: it is there for the
// compile-time check below to compare each row with its index.
struct KindName {
  FailureKind kind;
  std::string_view name;
};
constexpr std::array<KindName, 21> kKindNames = {{
    {FailureKind::Other, "other"},
    {FailureKind::Usage, "usage"},
    {FailureKind::Io, "io"},
    {FailureKind::UnreadablePicture, "unreadable_picture"},
    {FailureKind::NoCapacity, "no_capacity"},
    {FailureKind::KeyRefused, "key_refused"},
    {FailureKind::TooLarge, "too_large"},
    {FailureKind::Exists, "exists"},
    {FailureKind::UnsafeName, "unsafe_name"},
    {FailureKind::NoHiddenFile, "no_hidden_file"},
    {FailureKind::Damaged, "damaged"},
    {FailureKind::WrongPassphrase, "wrong_passphrase"},
    {FailureKind::NoPassphrase, "no_passphrase"},
    {FailureKind::PassphraseRefused, "passphrase_refused"},
    {FailureKind::OtherRecipient, "other_recipient"},
    {FailureKind::NotEnvelope, "not_envelope"},
    {FailureKind::Unsupported, "unsupported"},
    {FailureKind::SeveralFiles, "several_files"},
    {FailureKind::NoSuchMember, "no_such_member"},
    {FailureKind::NoMemory, "no_memory"},
    {FailureKind::JpegSource, "jpeg_source"},
}};
// failureKindName indexes the table by the enum's value, so row i must hold kind i. Swapping two
// rows, or adding a kind in the middle of the enum without its row, stops the build instead of
// reporting a neighbour's name.
static_assert(
    [] {
      for (std::size_t i = 0; i < kKindNames.size(); ++i)
        if (kKindNames[i].kind != static_cast<FailureKind>(i)) return false;
      return kKindNames.back().kind == FailureKind::JpegSource;
    }(),
    "one name for every kind, in their order");

}  // namespace

// A value past the table's end makes at() throw std::out_of_range rather than read beyond it.
std::string_view failureKindName(FailureKind kind) {
  return kKindNames.at(static_cast<std::size_t>(kind)).name;
}

std::string tooLargeReason(const SizeFigures& figures, FrontEnd frontEnd) {
  std::string reason(figures.envelope ? text::kEnvelopeTakes : text::kFileTakes);
  if (figures.neededAtLeast) reason += text::kAtLeast;
  reason += std::to_string(figures.needed) + " bytes";
  if (figures.envelope) reason += text::kAfterCompression;
  reason += std::string(text::kAtMostFit) + std::to_string(figures.fit) +
            std::string(text::kFitInPicture);
  // Tests whether a size is present, not whether it is above zero. Only here do the words depend
  // on the front end, as each has its own way to ask for an envelope.
  if (figures.compressedFits)
    reason += std::string(text::kWouldFitCompressed) + std::to_string(*figures.compressedFits) +
              std::string(text::kUseEnvelope.in(frontEnd));
  return reason;
}

}  // namespace velmoor::runs
