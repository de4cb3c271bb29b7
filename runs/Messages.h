// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the two runs show, exactly as users see them (the odd blanks are part of them).
#pragma once

#include <string_view>

namespace velmoor::runs {

// Who reads a run's messages: the command line names its options as the way out of a refusal,
// the desktop its menu items, questions and buttons.
enum class FrontEnd { CommandLine, Desktop };

// One reason's way out, in the words of each front end.
struct WayOut {
  std::string_view commandLine;
  std::string_view desktop;
  constexpr std::string_view in(FrontEnd frontEnd) const {
    return frontEnd == FrontEnd::Desktop ? desktop : commandLine;
  }
};

}  // namespace velmoor::runs

namespace velmoor::runs::text {

inline constexpr std::string_view kWelcome = "Welcome to Velmoor Version 2.1 !";
inline constexpr std::string_view kBoxCaption = " VELMOOR ";

// Status prompts of the hide dialog.
inline constexpr std::string_view kSelectOriginalPrompt =
    "Please select the image in which you want to HIDE !";
inline constexpr std::string_view kSelectKeyPrompt = "Please select the Key Image !";
inline constexpr std::string_view kBrowseMessagePrompt =
    "Please browse the message file to HIDE + ENCRYPT !";
inline constexpr std::string_view kEncryptingPrompt =
    "Please Wait while the file is being Encrypted !";
inline constexpr std::string_view kSavePrompt =
    "Please select destination path to save the Image !";
inline constexpr std::string_view kSavingPrompt = "Please Wait while the Image is being Saved !";

// Status prompts of the extract dialog.
inline constexpr std::string_view kSelectStegPrompt =
    "Please Select the image storing Hidden data !";
inline constexpr std::string_view kSelectKeyPromptExtract = "Please Select Key image !";
inline constexpr std::string_view kExtractingPrompt =
    "Please Wait while the file is being Extracted !";

// The long steps as a progress figure names them (the dialogs' progress bar, the command line).
inline constexpr std::string_view kDecodingStep = "decoding";
inline constexpr std::string_view kEncipheringStep = "enciphering";
inline constexpr std::string_view kEncodingStep = "encoding";
inline constexpr std::string_view kWritingStep = "writing";
inline constexpr std::string_view kReadingBackStep = "reading back";
inline constexpr std::string_view kExtractingStep = "extracting";

// Messages shared by both dialogs.
inline constexpr std::string_view kCannotLoad = " The image can not be loaded ";
inline constexpr std::string_view kPoorRandomness =
    " The Image is NOT producing Good Random Numbers ";
inline constexpr std::string_view kPoorKey =
    " Very poor quality key generated Select some other Image";
inline constexpr std::string_view kSelectKey = " Select Key Image ";
inline constexpr std::string_view kMemoryError = " Memory Assignment Error ";

// Hide dialog.
inline constexpr std::string_view kNotEnoughSpace =
    " Not Enough space in the Image Select some other Image ";
inline constexpr std::string_view kMaximumSize = " Maximum Size of Hide File : ";
inline constexpr std::string_view kKb = "kb";
inline constexpr std::string_view kTooLarge = " Size of File is Too Large : ";
inline constexpr std::string_view kSelectOriginal = " Select an Original Image";
// A carrier whose pixels came out of a JPEG decompression: changed pixels take colours no
// decompression gives, and that shows whatever the writing.
inline constexpr std::string_view kJpegSource =
    " The Image Was Decompressed From A JPEG : Anything Hidden In Its Pixels Can Be Detected ";
inline constexpr std::string_view kJpegFileReason =
    "it is a JPEG file: every colour a decompression gives it is one of about a quarter of all "
    "colours, and the pixels a hide changes take the others";
inline constexpr std::string_view kJpegPixelsReason =
    "every colour in it is one a JPEG decompression gives (about a quarter of all colours), so it "
    "was decompressed from a JPEG, and the pixels a hide changes would take the others";
inline constexpr WayOut kJpegSourceWayOut = {
    "; hide in a picture that was never a JPEG, or pass --allow-jpeg-source to hide anyway",
    "; hide in a picture that was never a JPEG, or load it again and answer Yes to hide anyway"};
inline constexpr WayOut kJpegFileWayOut = {
    "; name a .jpg output to hide in the photograph's own coefficients, hide in a picture that "
    "was never a JPEG, or pass --allow-jpeg-source to hide in its pixels anyway",
    "; load it again to hide in the photograph's own coefficients (More > JPEG Layout), or in its "
    "pixels anyway, or hide in a picture that was never a JPEG"};
// What `info` says of a JPEG file's pixel capacities, which hide takes only when told.
inline constexpr std::string_view kPixelLayoutsOfJpegFile =
    "a JPEG file: hide refuses its pixels, which betray any change, unless --allow-jpeg-source "
    "is given; the jpeg layout below is what it takes with a .jpg output";
// A JPEG output is the JPEG carrier itself with some of its coefficients changed by one.
inline constexpr std::string_view kNotAJpegCarrier =
    "it is not a JPEG file, and a .jpg output is a JPEG photograph with only its own coefficients "
    "changed, never a picture compressed anew";
inline constexpr WayOut kNotAJpegCarrierWayOut = {
    ": hide in a JPEG photograph, or name a lossless output (.png) for this picture",
    ": hide in a JPEG photograph, or choose the classic or the adaptive layout (More) for this "
    "picture"};
inline constexpr std::string_view kJpegOutputNeeded =
    "a photograph hidden in its coefficients is written as a JPEG: name the output .jpg";
inline constexpr std::string_view kJpegCoefficientStuck =
    "the code would have to move a coefficient that may not move: hide a smaller file";
// Said with the saved JPEG, where the user decides what to do with it.
inline constexpr std::string_view kJpegOutputFragile =
    "the file is hidden in the JPEG's coefficients: copy or send the picture as a file. "
    "Re-encoding, resizing, editing or a messenger's recompression destroys the hidden file. "
    "Its metadata is kept as it was: EXIF (camera, time, place, a thumbnail of the photograph) "
    "tells anyone where and when it was taken, and whoever has the original can tell the two "
    "apart";
// The desktop's question before hiding in such an original anyway, under the warning.
inline constexpr std::string_view kHideDespiteJpeg =
    "Hide in it anyway, knowing that anyone who counts its colours can tell?";
// The desktop's question for a JPEG file, which it can also hide in its own coefficients.
inline constexpr std::string_view kHideInJpegFile =
    "Hide in the photograph's own coefficients and save a JPEG (re-encoding, resizing or "
    "recompression destroys the hidden file), or in its pixels anyway, knowing that anyone who "
    "counts its colours can tell?";
// The fragility of a JPEG hide, in short, where the desktop user decides on it.
inline constexpr std::string_view kJpegLayoutFragile =
    "re-encoding, resizing or recompression destroys the hidden file";
// The desktop's file dialogs for an envelope of several files or a folder.
inline constexpr std::string_view kOpenFilesToHide = " Open Files Which Should Be Hidden Together ";
inline constexpr std::string_view kOpenFolderToHide = " Open Folder Which Should Be Hidden ";
// How visible a hide is, in plain words before the readings.
inline constexpr std::string_view kVisibilityTitle = "How visible is it?";
inline constexpr std::string_view kNoClassicTestFlags =
    "None of the classic tests flags it. Learned detectors, and anyone holding the original, may "
    "still tell.";
inline constexpr std::string_view kClassicTestFlags =
    " classic tests flags it: the readings below say which.";
inline constexpr std::string_view kClassicTestsFlag =
    " classic tests flag it: the readings below say which.";
inline constexpr std::string_view kVisibleFromJpeg =
    "Decompressed from a JPEG: detectable. The pixels the hide changed took colours no JPEG "
    "decompression gives, whatever the tests read.";
inline constexpr std::string_view kCannotOpenFile = " File Could NOT be Opened ";
// Its stored extension would be refused on extraction.
inline constexpr std::string_view kMessageExtensionUnsafe =
    " The File Has An Extension That Cannot Be Used In A File Name : Rename It ";
inline constexpr std::string_view kMessageWritten = " Message Successfully Written ";
inline constexpr std::string_view kCannotWriteImage = " CANNOT Write The Image  ";
inline constexpr std::string_view kImageSaved = " Image Successully Saved , Location : ";

// Extract dialog.
inline constexpr std::string_view kNoHiddenMessage = "Image Does Not Hide Any Message ";
inline constexpr std::string_view kSelectSteg = " Select Steganographed Image";
inline constexpr std::string_view kNoMessageOrWrongKey =
    " Either The Image Does not Incorporate The Message Or Invalid Key ";
inline constexpr std::string_view kProblemWriting = " Problem In Extracting The File ";
inline constexpr std::string_view kProblemExtracting = " Problem in Extracting the File ";
inline constexpr std::string_view kExtracted = " File Successfully Extracted , Location ";
// A head that deciphers with the right signature but cannot be used safely.
inline constexpr std::string_view kUnsafeExtension =
    " The Hidden File Has An Extension That Cannot Be Used In A File Name ";
inline constexpr std::string_view kLengthDoesNotFit =
    " The Hidden File Is Longer Than The Image Can Hold ";

// The seal that hiding adds after the record, and its verdict on extraction.
inline constexpr std::string_view kHiddenWithoutSeal =
    " The Message Leaves No Room For A Seal : Hidden Without One ";
inline constexpr std::string_view kSealBroken = " The Hidden File Is Damaged Or Was Altered ";
// Lines only the command line shows.
inline constexpr std::string_view kSealVerified = " Seal Verified : The Hidden File Is Intact ";
inline constexpr std::string_view kNotSealed =
    " The Hidden File Is Not Sealed : It Could Not Be Checked For Damage ";
// The envelope: files packed, compressed and sealed with age before they are hidden.
inline constexpr std::string_view kPassphraseEmpty = " An Empty Passphrase Protects Nothing ";
inline constexpr std::string_view kWrongPassphrase =
    " The Passphrase Does Not Open The Hidden File ";
inline constexpr std::string_view kEnvelopeForOtherKey =
    " The Hidden File Is Sealed For Someone Else : Neither This Key Image Nor A Passphrase Opens "
    "It ";
inline constexpr std::string_view kEnvelopeDamaged =
    " The Hidden Files Are Damaged Or Unsafe : Nothing Was Restored ";
inline constexpr std::string_view kAgeFileForOthers =
    " The Hidden File Is An age File For Other Recipients : It Is Written As It Was Stored ";
inline constexpr std::string_view kPassphraseNeeded =
    " The Hidden File Is Sealed With A Passphrase : None Was Given ";
// No classic record and no adaptive layout for the key picture alone: the command line names
// its option; the desktop has asked for a passphrase, and the user gave none.
inline constexpr WayOut kNoHiddenFileWithoutPassphrase = {
    "no hidden file for this key picture; a file hidden with a passphrase is found only with it "
    "(--passphrase)",
    "no hidden file for this key picture alone, and no passphrase was given to look with"};
// The desktop's question after that: the passphrase a keyed layout may have been hidden with.
inline constexpr std::string_view kFindPassphrasePrompt =
    "No hidden file for this key picture alone; if it was sealed with a passphrase, type it. "
    "Cancel saves nothing.";
inline constexpr std::string_view kPassphraseFindsNothing =
    "no hidden file for this key picture with that passphrase either";
inline constexpr std::string_view kNotAnEnvelope = " The Hidden File Is Not An Envelope ";
inline constexpr std::string_view kCannotPackFiles = " The Files Could NOT be Packed ";
inline constexpr std::string_view kFilesRestored = " Files Successfully Restored , Location ";
// Why a restored file may not stand where a run's own picture is (after the file's name).
inline constexpr std::string_view kIsTheKeyPicture =
    "is the key picture; writing over it would lose the only key to what is hidden";
inline constexpr std::string_view kIsThePictureRead =
    "is the picture being read; writing over it would lose what is hidden in it";
// The desktop's passphrase dialog: its title and prompts.
inline constexpr std::string_view kPassphraseTitle = " Passphrase Of The Hidden Files ";
inline constexpr std::string_view kOpenPassphrasePrompt =
    "The hidden file is sealed with a passphrase. Type it to restore the files, or Cancel to save "
    "the file as it is stored, sealed (NAME.age).";
inline constexpr std::string_view kSealPassphrasePrompt =
    "Type the passphrase that seals the hidden files, and once more below.";
// The envelope's size as hiding reports it: "stored after compression: 812 of 80000 bytes ...".
inline constexpr std::string_view kEnvelopeStoredSize = "stored after compression: ";
// The figures of a "too large" refusal, which only the command line shows.
inline constexpr std::string_view kFileTakes = "the file takes ";
inline constexpr std::string_view kEnvelopeTakes = "the envelope takes ";
inline constexpr std::string_view kAtLeast = "at least ";
inline constexpr std::string_view kAfterCompression = " after compression";
inline constexpr std::string_view kAtMostFit = "; at most ";
inline constexpr std::string_view kFitInPicture = " bytes fit in this picture";
inline constexpr std::string_view kWouldFitCompressed =
    "; compressed in an envelope it would take ";
inline constexpr WayOut kUseEnvelope = {
    " bytes: hide it with --envelope",
    " bytes: hide it in an envelope (More > Hide Several Files..., choosing it alone)"};
// An envelope whose files could not be listed: nothing was going to be restored.
inline constexpr std::string_view kEnvelopeDamagedListed =
    " The Hidden Files Are Damaged Or Unsafe ";
// An age file made by another tool whose content is no tar archive: written as it is.
inline constexpr std::string_view kEnvelopeHoldsNoArchive =
    "the age file holds no tar archive: its content is written as one file";
// The key picture's age identity could not be written to its new file.
inline constexpr std::string_view kCannotWriteIdentity = " The Age Identity Could NOT be Written ";
inline constexpr std::string_view kIdentityExists = "already exists: it is never replaced";
// Members asked for by name that the envelope does not hold.
inline constexpr std::string_view kNoSuchMember = " The Envelope Holds No File Of That Name ";
inline constexpr std::string_view kNotInEnvelope = "not in the envelope: ";
// The command line's own headline when the passphrase it was told to use cannot be had.
inline constexpr std::string_view kPassphraseUnavailable = " The Passphrase Could NOT be Read ";
// Why a picture holds nothing, and why a key picture is refused (after its name).
inline constexpr std::string_view kNarrowerThan =
    " pixels wide: a hidden file needs a picture at least ";
inline constexpr std::string_view kPixelsWide = " pixels wide";
inline constexpr std::string_view kTooSmallForAdaptive = " pixels: too few for the adaptive layout";
inline constexpr std::string_view kTooSmallForEither =
    " pixels: too small for either layout (the classic record needs a picture at least ";
inline constexpr std::string_view kKeyTooEven =
    "its colours are too few or too even to draw a key from; a detailed photograph serves";
// Reasons only the command line shows, on the line after the message.
inline constexpr std::string_view kReadBackFailed =
    "the written picture does not read back as written; nothing was saved";

}  // namespace velmoor::runs::text
