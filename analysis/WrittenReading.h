// SPDX-License-Identifier: GPL-3.0-or-later
// RS analysis of a carrier after a record and its seal were written into it, for the hide run's
// own line, at the cost of one RS pass over the picture split in two: the rows that writing
// leaves alone are counted before it (that part may run on another core while the record is
// enciphered), the rows the record and the seal touch after it. The reading is that of the
// picture actually written, in whichever writing.
#pragma once

#include <cstdint>

#include "analysis/Detectability.h"
#include "analysis/LsbTallies.h"
#include "image/Image.h"

namespace velmoor::analysis {

class RsBeforeWriting {
 public:
  // Counts the rows of `carrier` that a record of `recordBytes` (the ciphertext's length) and
  // the seal of the last eight usable groups leave alone. The carrier must be at least 90 pixels
  // wide and the record must fit, as for a hide.
  RsBeforeWriting(const image::Image& carrier, std::uint64_t recordBytes);

  // RS over the whole of `written`, the same carrier after the record (and perhaps the seal) was
  // written: exactly the reading analysePicture gives it.
  ShareReading after(const image::Image& written) const;

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint32_t recordRows_;    // rows 0 .. recordRows_ - 1 hold the record
  std::uint32_t sealFirstRow_;  // rows sealFirstRow_ .. height - 1 hold the seal
  LsbTallies untouched_;        // RS counts of the rows in between
};

}  // namespace velmoor::analysis
