// SPDX-License-Identifier: GPL-3.0-or-later
// How a run asks its user: file choices, message boxes, the status line, progress, and where its
// outputs go.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "envelope/AgeKeys.h"
#include "image/FormatCode.h"
#include "runs/FailureKind.h"
#include "runs/Messages.h"

namespace velmoor::runs {

// What a file choice is for, so that the command line can answer from its arguments.
enum class FilePurpose {
  OriginalImage,
  KeyImage,
  MessageFile,
  SaveImage,
  StegImage,
  SaveExtracted,
  RestoreFolder  // where an envelope's files are restored
};

struct FileDialogRequest {
  FilePurpose purpose;
  bool save = false;  // a save dialog: new or existing names
  std::string_view title;
  // Pairs of description and pattern separated by "|", ending in "||".
  std::string_view filter;
  std::string_view defaultExtension;
  std::string_view initialName;
  // The extension the run adds to the chosen name (withStoredExtension): a front end that asks
  // before replacing a file asks about the name that will be written.
  std::string_view storedExtension = {};
  bool folder = false;  // a folder, created when missing, rather than a file
};

// The answer to an original from a JPEG.
enum class JpegSourceAnswer {
  No,                 // load nothing
  HideInPixels,       // hide in its pixels all the same
  HideInCoefficients  // a JPEG file: hide in its own coefficients, in the jpeg layout
};

// Why a run asks for a passphrase.
enum class PassphrasePurpose {
  Seal,  // a new one for the envelope being hidden: a front end has it confirmed
  Open,  // the one an envelope was sealed with
  Find   // one a keyed layout may have been hidden with, after nothing was found without it
};

// The name an extracted file is written under: the chosen name and the stored extension, unless
// the chosen name ends in that extension already ("report.txt" stays "report.txt").
std::filesystem::path withStoredExtension(const std::filesystem::path& chosen,
                                          std::string_view extension);

// Which part of a run raised a box. The desktop gives both the one caption " VELMOOR ".
enum class MessageStyle {
  DialogBox,    // a dialog's own handler
  PlainNotice,  // the work inside it (the extraction proper)
};

// How much a failure weighs: a refusal of what the user chose changes nothing and is answered by
// choosing again; a critical one is work that could not be done (a file that cannot be read or
// written, no memory, a damaged hidden file).
enum class Severity { Warning, Critical };

struct Message {
  MessageStyle style = MessageStyle::DialogBox;
  std::string text;
  bool failure = true;  // false for success notices
  // Why, under the fixed text: the file concerned and the reason the layer beneath gave
  // ("out.png: Permission denied"). Empty when there is none.
  std::string reason = {};
  Severity severity = Severity::Warning;  // of a failure; a success notice informs
  FailureKind kind = FailureKind::Other;  // of a failure: why, for front ends that report it
  // The run's closing box, which repeats a failure already shown with its cause: a front end
  // that showed the cause may leave it out.
  bool closesFailure = false;
  std::optional<SizeFigures> size = {};  // of a "too large" refusal
  // The run's closing box after the user cancelled a question: nothing failed, and a front end
  // that said nothing about the cancel may leave it out.
  bool afterCancel = false;
  // Of a success notice: the folder it names, which a front end may offer to open.
  std::filesystem::path folder = {};
};

// What an extracted file is, for a sink that says so: a hidden file's stored extension, or the
// name of the envelope's member it is.
struct ExtractedFileFacts {
  std::string_view storedExtension;  // of a hidden file that is no envelope
  bool fromEnvelope = false;
  std::string_view memberName =
      {};  // the envelope's member; empty for plain bytes another tool sealed
};

// Takes an extracted file in place of a file on disk (the command line's standard output). It
// receives the whole file only once extraction has succeeded, so a failure passes nothing on.
class ExtractedFileSink {
 public:
  virtual ~ExtractedFileSink() = default;
  // False when the file could not be passed on; error() then says why.
  virtual bool take(std::span<const std::uint8_t> file, const ExtractedFileFacts& facts) = 0;
  virtual std::string error() const { return {}; }
};

// The reason a message carries: the file and why it could not be used.
std::string reasonAbout(const std::filesystem::path& path, std::string_view why);

// How one button press ended.
enum class Outcome { Done, Refused, Cancelled };

// The steps of a run that take long on large pictures and files, in the order a run takes them.
// Enciphering and Extracting have status prompts of their own; the others run under the prompt
// of the moment.
enum class LongStep { Decoding, Enciphering, Encoding, Writing, ReadingBack, Extracting };

// A run's conversation with its user falls into four parts, each an interface of its own, so
// that a front end implements what it needs and a helper takes only the part it uses. They are
// inherited virtually: a front end may answer one part in a shared base (the desktop's dialog
// window) and the rest beside it.

// The questions a run asks.
class Questions {
 public:
  virtual ~Questions() = default;
  // The chosen file's full path, or nothing when the user cancelled.
  virtual std::optional<std::filesystem::path> chooseFile(const FileDialogRequest& request) = 0;
  // The name whose extension the record stores for the chosen message file: its own, unless
  // the front end read the message from elsewhere (standard input).
  virtual std::filesystem::path storedNameFor(const std::filesystem::path& messageFile) const {
    return messageFile;
  }
  // A passphrase, held in locked memory; nothing when the user declines to give one (or the
  // front end cannot ask, and has said why).
  virtual std::optional<envelope::Passphrase> askPassphrase(PassphrasePurpose) {
    return std::nullopt;
  }
  // Whether to hide in an original that is, or was decompressed from, a JPEG after all, having
  // been told `warning` (its text and why); for a JPEG file (`coefficientsOffered`) also whether
  // to hide in its own coefficients instead, in the jpeg layout. Nothing when this front end does
  // not ask: the run then refuses with the warning and the way out.
  virtual std::optional<JpegSourceAnswer> hideDespiteJpegSource(const Message& /*warning*/,
                                                                bool /*coefficientsOffered*/) {
    return std::nullopt;
  }
  // Whether a passphrase that did not open the envelope is asked for again, rather than ending
  // the run with the refusal.
  virtual bool asksPassphraseAgain() const { return false; }
  // The passphrase asked for once more, with `why` the last one was refused beside the question;
  // nothing when the user declines to give one.
  virtual std::optional<envelope::Passphrase> askPassphraseAgain(std::string_view /*why*/) {
    return std::nullopt;
  }
  // The passphrase a keyed layout may have been hidden with, asked when nothing was found for
  // the key picture alone; `why` the last one found nothing either (empty the first time).
  // Nothing when the user declines, or this front end does not ask.
  virtual std::optional<envelope::Passphrase> askPassphraseToFind(std::string_view /*why*/) {
    return std::nullopt;
  }
};

// What a run tells its user.
class Notices {
 public:
  virtual ~Notices() = default;
  // Whose words a reason's way out takes.
  virtual FrontEnd frontEnd() const { return FrontEnd::CommandLine; }
  virtual void showMessage(const Message& message) = 0;
  virtual void setStatus(std::string_view text) = 0;
  // A line of information only the command line shows: the desktop's texts are fixed.
  virtual void note(std::string_view) {}
  // Whether notes are shown at all: a run need not work out what nobody will read.
  virtual bool showsNotes() const { return false; }
};

// How far a run's long steps are. Front ends that show progress hook in here; the others need
// not.
class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  // Called when a long step begins, right after its status prompt is shown.
  virtual void longStepBegins(LongStep) {}
  // How far a long step is, from 0 when it starts to 1 when it is done. Reports arrive in the
  // run's order, rise within a step, and a step that completes ends at 1; a step that fails
  // simply stops reporting, and its message follows.
  virtual void progress(LongStep, double /*fraction*/) {}
};

// Where a run's outputs go: the format of a picture, whether an existing file may be replaced,
// and a sink in place of a file.
class OutputPolicy {
 public:
  virtual ~OutputPolicy() = default;
  // Whether an output may replace a file of the same name. The desktop's save dialogs have asked
  // before they answer, so it may.
  virtual bool replacesExistingFiles() const { return true; }
  // Whether an envelope's files may replace files of the same names in the folder they are
  // restored into. Nobody was asked about those names, so not unless the user said so outright.
  virtual bool replacesRestoredFiles() const { return false; }
  // Told when an output was not written because a file of that name exists and may not be
  // replaced; the run then refuses with its own message.
  virtual void existingFileKept(const std::filesystem::path&) {}
  // The format a picture is saved in, chosen from the name the user gave; nothing refuses the
  // name. The desktop uses its fixed table of lower-case extensions.
  virtual std::optional<image::FormatCode> saveFormatFor(const std::filesystem::path& target) const;
  // Where an extracted file goes instead of the chosen path; nothing for a file on disk.
  virtual ExtractedFileSink* extractedFileSink() { return nullptr; }
};

// Everything a run needs of its front end. The desktop dialogs and the command line each answer
// through one implementation.
class Interaction : public virtual Questions,
                    public virtual Notices,
                    public virtual ProgressListener,
                    public virtual OutputPolicy {
 public:
  // False for front ends that draw no pictures: the runs then keep no copies just for drawing.
  virtual bool showsPictures() const { return true; }
};

// The dialogs' message box.
void showBox(Notices& ui, std::string_view text, bool failure = true, std::string reason = {},
             Severity severity = Severity::Warning, FailureKind kind = FailureKind::Other);

// The status prompt shown while a long step runs.
std::string_view longStepPrompt(LongStep step);
// Shows the step's prompt and tells the front end that the step begins.
void beginLongStep(Interaction& ui, LongStep step);
// What a progress figure calls the step: "decoding", "encoding".
std::string_view longStepName(LongStep step);

}  // namespace velmoor::runs
