/*
 * Lists the program's commands and gives them shared handling of input and output files, with "-"
 * standing for the standard streams. A command turns its paths into files with inputFile and
 * outputFile, works on those, and may write its results together through writeOutputs. When a
 * standard stream is involved the file is a temporary one, held in the state that streams()
 * returns. finishStandardStreams has to run after the command: it undoes the redirection of
 * std::cout, deletes the temporary files and, on success, copies the output to standard output.
 */
#include "Commands.h"

#include "platform/FileReplacement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

namespace td::cli
{
std::vector<Command> allCommands()
{
    return { renderCommand(),       paramsCommand(),  analyzeCommand(), presetCommand(),   phraseCommand(),
             exportPhraseCommand(), galleryCommand(), stateCommand(),   snapshotCommand(), matchCommand() };
}

namespace
{
/** Standard input and output as files, for the one run of a command. */
struct StandardStreams
{
    // A non-null pointer also records that the stream is taken, which is how a second "-" is
    // noticed. Destroying a TemporaryFile deletes its file.
    std::unique_ptr<juce::TemporaryFile> input, output;
    // Set only while std::cout is redirected; null means there is nothing to restore.
    std::streambuf* savedCoutBuffer = nullptr;
};

StandardStreams& streams()
{
    static StandardStreams instance;
    return instance;
}

/** The extension of an audio file by its first bytes; empty when it is none the loaders know. */
juce::String audioExtension (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const unsigned char*> (bytes.getData());
    const auto size = bytes.getSize();
    const auto startsWith = [&] (size_t offset, const char* text)
    {
        const auto length = std::strlen (text);
        // The length is checked first, so input shorter than a signature is never read past its
        // end.
        return size >= offset + length && std::memcmp (b + offset, text, length) == 0;
    };
    if (startsWith (0, "RIFF") && startsWith (8, "WAVE"))
        return ".wav";
    if (startsWith (0, "FORM") && (startsWith (8, "AIFF") || startsWith (8, "AIFC")))
        return ".aiff";
    if (startsWith (0, "fLaC"))
        return ".flac";
    // An MP3 without an ID3 tag starts with a frame sync of 11 set bits: for 0xff 0xfb, 0xfb &
    // 0xe0 gives 0xe0, which matches.
    if (startsWith (0, "ID3") || (size >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0))
        return ".mp3";
    return {};
}
} // namespace

juce::File inputFile (const juce::String& path)
{
    // A relative path is resolved against the working directory; an absolute one is kept as it is.
    if (path != "-")
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);

    auto& s = streams();
    if (s.input != nullptr)
        throw UsageError ("standard input can be read only once ('-' given twice)");

    juce::MemoryBlock bytes;
    char chunk[65536];
    while (const auto n = std::fread (chunk, 1, sizeof (chunk), stdin))
        bytes.append (chunk, n);
    // fread returns 0 both at the end and on an error, so only ferror tells a failed read from a
    // complete one.
    if (std::ferror (stdin))
        throw UsageError ("cannot read standard input");
    if (bytes.isEmpty())
        throw UsageError ("standard input is empty");

    s.input = std::make_unique<juce::TemporaryFile> (audioExtension (bytes));
    if (! s.input->getFile().replaceWithData (bytes.getData(), bytes.getSize()))
        throw std::runtime_error ("cannot keep standard input in a temporary file");
    // The file exists only until finishStandardStreams resets s.input, so a command must finish
    // reading it before then.
    return s.input->getFile();
}

namespace
{
/** /dev/stdout, /proc/self/fd/1 and the like name standard output itself (a pipe or a terminal):
    treated as "-", so the command's messages go to standard error instead of into the data. */
bool isStandardOutput (const juce::String& path)
{
    // Device and inode numbers identify the same object under any name. A regular file is
    // excluded: with standard output redirected to out.wav, naming out.wav still goes through the
    // ordinary file path.
    struct stat named = {}, out = {};
    return ::stat (path.toRawUTF8(), &named) == 0 && ::fstat (STDOUT_FILENO, &out) == 0 && named.st_dev == out.st_dev && named.st_ino == out.st_ino
           && ! S_ISREG (out.st_mode);
}
} // namespace

juce::String describeInput (const juce::File& file)
{
    const auto& s = streams();
    return s.input != nullptr && file == s.input->getFile() ? juce::String ("standard input") : file.getFullPathName();
}

juce::File outputFile (const juce::String& path, OutputKind kind, bool folderAllowed)
{
    if (path.isEmpty())
        throw UsageError ("an empty output file name was given; name a file, or - for standard output");
    if (path != "-" && ! isStandardOutput (path))
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        if (folderAllowed && file.isDirectory())
            return file;
        if (const auto check = platform::checkWritable (file.getFullPathName().toStdString()); ! check)
            throw UsageError (check.message);
        return file;
    }

    auto& s = streams();
    // The checks come before the temporary file and the redirection, so a refusal here leaves
    // std::cout as it was.
    if (s.output != nullptr)
        throw UsageError ("standard output can take only one file ('-' given twice)");
    // As gzip does: binary data would garble the terminal and help no one.
    if (kind == OutputKind::binary && ::isatty (STDOUT_FILENO) == 1)
        throw UsageError ("binary data is not written to a terminal; redirect standard output (> FILE or | PROGRAM) or name a file");
    s.output = std::make_unique<juce::TemporaryFile>();
    // Messages from here on go to standard error: standard output carries the file.
    std::cout.flush();
    // The flush above sends text printed so far to its old destination before the buffers are
    // swapped. Only std::cout is redirected; C's stdout stays in place for the final copy.
    s.savedCoutBuffer = std::cout.rdbuf (std::cerr.rdbuf());
    return s.output->getFile();
}

bool sameOutputFile (const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // weakly_canonical resolves links in the part of the path that exists and accepts a missing
    // remainder, so outputs not yet created can be compared too.
    const auto first = fs::weakly_canonical (a.getFullPathName().toStdString(), error);
    if (error)
        return false;
    const auto second = fs::weakly_canonical (b.getFullPathName().toStdString(), error);
    if (error || first != second)
        return false;
    const auto status = fs::status (first, error);
    // Two outputs may both go to a character device such as /dev/null or to a pipe, since neither
    // replaces the other there. When the status cannot be read, equal paths count as the same
    // file.
    return error || ! (fs::is_character_file (status) || fs::is_fifo (status));
}

juce::String describeOutput (const juce::File& file)
{
    const auto& s = streams();
    return s.output != nullptr && file == s.output->getFile() ? juce::String ("standard output") : file.getFullPathName();
}

std::unique_ptr<juce::ImageFileFormat> imageFormatFor (const juce::String& path)
{
    // "-" has no extension and so selects PNG. Lower-casing lets .JPG match .jpg.
    const auto extension =
        path == "-" ? juce::String() : juce::File::getCurrentWorkingDirectory().getChildFile (path).getFileExtension().toLowerCase();
    if (extension.isEmpty() || extension == ".png")
        return std::make_unique<juce::PNGImageFormat>();
    if (extension == ".jpg" || extension == ".jpeg")
    {
        auto jpeg = std::make_unique<juce::JPEGImageFormat>();
        jpeg->setQuality (0.92f);
        return jpeg;
    }
    throw UsageError ("cannot write " + extension.toStdString() + " pictures; name the file .png or .jpg");
}

void writeOutputs (std::initializer_list<OutputBytes> outputs)
{
    // Each pair is compared once, before anything is staged, so a clash is refused with no file
    // touched.
    for (auto first = outputs.begin(); first != outputs.end(); ++first)
        for (auto second = first + 1; second != outputs.end(); ++second)
            if (sameOutputFile (first->file, second->file))
                throw UsageError ("two outputs name the same file " + first->file.getFullPathName().toStdString() + "; give each its own");

    std::vector<std::unique_ptr<platform::FileReplacement>> staged;
    for (const auto& output : outputs)
    {
        staged.push_back (std::make_unique<platform::FileReplacement> (output.file.getFullPathName().toStdString(), output.bytes.getData(),
                                                                       output.bytes.getSize()));
        // For standard output the path would be that of a temporary file, which means nothing to
        // the user, so a fixed message replaces it.
        if (const auto& result = staged.back()->staged(); ! result)
            throw UsageError (describeOutput (output.file) == "standard output" ? "cannot write standard output" : result.message);
    }
    // Reached only when every output was staged without an error.
    for (auto& replacement : staged)
        if (const auto result = replacement->commit(); ! result)
            throw UsageError (result.message);
}

void finishStandardStreams (bool commandSucceeded)
{
    auto& s = streams();
    if (s.savedCoutBuffer != nullptr)
    {
        // Restored whether or not the command succeeded, so later messages reach standard output
        // again. The flush comes first, while std::cout still points at standard error's buffer.
        std::cout.flush();
        std::cout.rdbuf (s.savedCoutBuffer);
        s.savedCoutBuffer = nullptr;
    }
    s.input.reset();
    if (s.output == nullptr)
        return;

    const auto output = std::move (s.output); // deleted on every way out
    // After a failure nothing is copied, so a reader of the pipe gets no partial data.
    if (! commandSucceeded)
        return;
    juce::MemoryBlock bytes;
    if (! output->getFile().loadFileAsData (bytes))
        throw std::runtime_error ("the command's output went missing");
    // fwrite may only fill a buffer; a full disk or closed pipe can show up first in fflush, so
    // both results are checked.
    if (std::fwrite (bytes.getData(), 1, bytes.getSize(), stdout) != bytes.getSize() || std::fflush (stdout) != 0)
        throw UsageError ("cannot write standard output");
}
} // namespace td::cli
