// The shared save flow: the naming dialog and its answers, what is on disk
// after every way a save can end, the outcome messages, the message areas
// and buffered writing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "pc/services/dos.h"
#include "pc/services/dos_host.h"
#include "tests/viewer/writers/writer_fixture.h"
#include "viewer/display/text.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/writers/gif_writer.h"

namespace kavo::test {
namespace {

// Runs saves from the naming dialog to the outcome message on a temporary drive, and checks the
// exit code, the files left on disk and the text on the screen. Keys are queued before a save and
// taken as the program waits, so an empty queue afterwards shows that the expected questions were
// asked. Messages are compared as pixels: a test takes the rows shown, puts the message areas back
// and only then draws the expected text, because `drawn` clears the screen. The writer, the
// settings and the list-changed flag are global, so tests that loop over cases reset what the next
// case depends on.
class WriterFlowTest : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        // The layout is set before the picture is drawn, since draw takes its colour mask and
        // screen position from the mode in force.
        screen(Layout::Linear256);
        palette(256);
        draw(120, 80, 8, 40, [](int x, int y) { return static_cast<uint8_t>(x + 2 * y); });
    }

    // Runs a GIF save of C:\PIC with the keys typed; returns the exit code
    // (kKeysUsedUp when the save waited for more keys than were typed).
    int save_with(std::string_view typed, const char* stem = "C:\\PIC") {
        keys(typed);
        // The dialog rewrites the name in place, so the buffer has the full output size and not
        // just the length of the stem.
        std::array<char, kOutputNameSize> name{};
        std::strcpy(name.data(), stem);
        const int code = run([&] { write_gif(name, 0, GIF_NORMAL); });
        // `run` turns a program exit into a code, so the name is recorded even when the keys ran
        // out.
        last_name_ = name.data();
        return code;
    }

    static bool is_gif(const std::vector<uint8_t>& bytes) {
        // The closing ';' is the GIF trailer, so a file cut off after a good header does not pass.
        return bytes.size() > 20 && std::string(bytes.begin(), bytes.begin() + 6) == "GIF87a" &&
               bytes.back() == ';';
    }

    // Pixels of the text rows row..row+1 of the screen (the message rows).
    static std::vector<uint8_t> message_pixels(int16_t row) {
        std::vector<uint8_t> out;
        std::vector<uint8_t> line(640);
        for (int y = row * 16; y < (row + 2) * 16; ++y) {
            read_screen_pixels(static_cast<uint16_t>(y), 0, ALONG_ROW, 640, line);
            out.insert(out.end(), line.begin(), line.end());
        }
        return out;
    }

    // The message rows as they look with exactly these two lines drawn on a
    // clear screen.
    static std::vector<uint8_t> drawn(std::string_view first, std::string_view second) {
        clear_display(640, 480, kWindowSegment);
        draw_text(0, 0, pointer.fill_color, first);
        draw_text(1, 0, pointer.fill_color, second);
        return message_pixels(0);
    }

    std::string last_name_;
};

TEST_F(WriterFlowTest, SavesUnderTheNameOfThePictureWithItsExtension) {
    // One Y is enough because no PIC.GIF exists and so no overwrite question follows. The message
    // after a good save does not wait for a key, or the exit code would be kKeysUsedUp.
    EXPECT_EQ(save_with("Y"), 0);
    EXPECT_EQ(files(), std::vector<std::string>{"PIC.GIF"});
    EXPECT_TRUE(is_gif(read_bytes(host_file("PIC.GIF"))));
    EXPECT_EQ(last_name_, "C:\\PIC.GIF");
    EXPECT_EQ(file_list_changed, 1);
}

// Esc or N at the first question, Esc at the overwrite question, Esc in the
// name entry: nothing on disk changes.
TEST_F(WriterFlowTest, CancellingAtAnyQuestionLeavesTheDiskAsItWas) {
    // At the overwrite question Y asks for a new name, while N replaces the file. "YYOTHER\r\x1b"
    // thus names OTHER.GIF, which exists too, and its Esc answers a second overwrite question.
    const char* answers[] = {"\x1b", "N", "Y\x1b", "YY\x1b", "YYOTHER\r\x1b"};
    for (const char* typed : answers) {
        SCOPED_TRACE(typed);
        write_host_file("PIC.GIF", "old picture");
        write_host_file("OTHER.GIF", "other picture");
        EXPECT_EQ(save_with(typed), 0);
        // A save that gave up one question too early would leave keys here, and one that asked too
        // much would have returned kKeysUsedUp above.
        EXPECT_TRUE(host_.keys.empty());
        EXPECT_EQ(files(), (std::vector<std::string>{"OTHER.GIF", "PIC.GIF"}));
        EXPECT_EQ(read_bytes(host_file("PIC.GIF")), (std::vector<uint8_t>{'o', 'l', 'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
        EXPECT_EQ(read_bytes(host_file("OTHER.GIF")).size(), 13u);
        EXPECT_EQ(file_list_changed, 0);
        restore_all_areas();
    }
}

TEST_F(WriterFlowTest, NAtTheOverwriteQuestionReplacesTheFileWhenTheNewOneIsComplete) {
    write_host_file("PIC.GIF", "old picture");
    // Y accepts the save and N agrees to replace PIC.GIF.
    EXPECT_EQ(save_with("YN"), 0);
    EXPECT_EQ(files(), std::vector<std::string>{"PIC.GIF"});  // no temporary left
    EXPECT_TRUE(is_gif(read_bytes(host_file("PIC.GIF"))));
}

TEST_F(WriterFlowTest, FailedWriteAfterNKeepsTheOldFile) {
    write_host_file("PIC.GIF", "old picture");
    {
        // The limit holds only inside this block, so the checks below run without it.
        const FileSizeLimit full(1000);
        EXPECT_EQ(save_with("YN\r"), 0);  // Enter answers "Press Enter to continue"
    }
    EXPECT_TRUE(host_.keys.empty());
    EXPECT_EQ(files(), std::vector<std::string>{"PIC.GIF"});
    EXPECT_EQ(read_bytes(host_file("PIC.GIF")).size(), 11u);
}

// A write that comes back short removes the partial file: in the image data
// "File error, disk probably full", already in the header "Can't open".
TEST_F(WriterFlowTest, ShortWriteRemovesThePartialFileAndSaysSo) {
    // A 256-colour GIF with a global colour table has 13 + 768 = 781 bytes before its image part.
    // A limit of 1000 is therefore reached in the image data and one of 100 in the header.
    const std::pair<rlim_t, const char*> cases[] = {
        {1000, "File error, disk probably full"},
        {100, "Can't open C:\\PIC.GIF"},
    };
    for (const auto& [limit, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<uint8_t> shown;
        {
            const FileSizeLimit full(limit);
            EXPECT_EQ(save_with("Y\r"), 0);
            shown = message_pixels(0);
        }
        EXPECT_TRUE(host_.keys.empty());  // it waited for the key
        EXPECT_TRUE(files().empty());
        // The areas are put back before `drawn` clears the screen. Done later, they would paint
        // old pixels over the next picture.
        restore_all_areas();
        EXPECT_EQ(shown, drawn(message, "Press Enter to continue"));
        clear_display(640, 480, kWindowSegment);
        // `drawn` has wiped the picture, and the next save reads its pixels from the screen, so it
        // is drawn again.
        draw(120, 80, 8, 40, [](int x, int y) { return static_cast<uint8_t>(x + 2 * y); });
    }
}

TEST_F(WriterFlowTest, SavedMessageNamesTheFile) {
    EXPECT_EQ(save_with("Y"), 0);
    const auto shown = message_pixels(0);
    restore_all_areas();
    EXPECT_EQ(shown, drawn("File saved as C:\\PIC.GIF", "Press Enter to continue"));
}

TEST_F(WriterFlowTest, ReadOnlyFileCannotBeReplaced) {
    write_host_file("PIC.GIF", "old picture");
    ASSERT_EQ(pc::dos::set_attributes("C:\\PIC.GIF", pc::dos::kReadOnly), 0);
    // N agrees to the replacement, but the read-only attribute still stops it. The Enter is for
    // the error message, which waits for a key.
    EXPECT_EQ(save_with("YN\r"), 0);
    const auto shown = message_pixels(0);
    restore_all_areas();
    EXPECT_EQ(shown, drawn("Can't open C:\\PIC.GIF", "Press Enter to continue"));
    EXPECT_EQ(files(), std::vector<std::string>{"PIC.GIF"});
    pc::dos::set_attributes("C:\\PIC.GIF", 0);
    EXPECT_EQ(read_bytes(host_file("PIC.GIF")).size(), 11u);
}

TEST_F(WriterFlowTest, NewNameStartsWithTheWorkDirectory) {
    struct Case {
        const char* typed;
        int16_t current_dir;
        const char* host_name;
    };
    std::filesystem::create_directories(root() / "SUB");
    std::strcpy(settings.work_dir.data(), "C:\\SUB\\");
    // The typed name goes behind the work directory, or the current one when the setting is 1, and
    // gets .GIF unless it has an extension of its own. In the last case SUB\PIC.GIF exists as
    // well, so the overwrite question comes again and its Y leads to a second name entry.
    const Case cases[] = {
        {"YYNEW\r", 0, "SUB/NEW.GIF"},
        {"YYNEW.X\r", 0, "SUB/NEW.X"},
        {"YYNEW\r", 1, "NEW.GIF"},  // /d: the current directory
        {"YYPIC\rYTWO\r", 0, "SUB/TWO.GIF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Both files are written anew for each case, because the keys count on an overwrite
        // question for PIC.GIF, and the last case on one for SUB\PIC.GIF.
        write_host_file("PIC.GIF", "old picture");
        write_host_file("SUB/PIC.GIF", "old picture");
        settings.save_to_current_dir = c.current_dir;
        EXPECT_EQ(save_with(c.typed), 0);
        EXPECT_TRUE(host_.keys.empty());
        EXPECT_TRUE(is_gif(read_bytes(host_file(c.host_name))));
        // Choosing a new name leaves the first file with its 11 old bytes.
        EXPECT_EQ(read_bytes(host_file("PIC.GIF")).size(), 11u);
        std::filesystem::remove(host_file(c.host_name));
        restore_all_areas();
    }
}

TEST_F(WriterFlowTest, OutputNameReplacesOnlyAShortExtension) {
    // The three letters of .PCX are replaced, but the four of .JPEG are kept and .GIF is added
    // behind them. A dot in a directory name does not count as the start of an extension. None of
    // the resulting files exist, so one Y ends the dialog.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\PICS\\CAT.PCX", "C:\\PICS\\CAT.GIF"},
        {"C:\\A.JPEG", "C:\\A.JPEG.GIF"},
        {"C:\\NODOT", "C:\\NODOT.GIF"},
        {"C:\\PICS.OLD\\CAT", "C:\\PICS.OLD\\CAT.GIF"},
    };
    for (const auto& [in, out] : cases) {
        std::array<char, kOutputNameSize> name{};
        std::strcpy(name.data(), in);
        keys("Y");
        // Starting at -1 keeps a dialog that never returned apart from one that returned 0.
        int16_t result = -1;
        EXPECT_EQ(run([&] { result = ask_output_name(name, "GIF"); }), 0);
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(name.data(), out);
        restore_all_areas();
    }
}

TEST_F(WriterFlowTest, ExpandDialogAlwaysAsksForANewName) {
    writer.expand_dialog = 1;
    std::array<char, kOutputNameSize> name{"C:\\PICS\\BIG"};
    // No BIG.TGA exists, yet after the Y a name is asked for. It is joined to the work directory
    // C:\, so PICS is dropped from the result.
    keys("YNEW\r");
    int16_t result = -1;
    EXPECT_EQ(run([&] { result = ask_output_name(name, EXT_TGA); }), 0);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(name.data(), "C:\\NEW.TGA");
    EXPECT_TRUE(host_.keys.empty());
}

TEST_F(WriterFlowTest, OtherKeysAreShownAndTheQuestionStays) {
    // Q and X are taken from the queue without ending the question. Only Esc, the third key,
    // becomes the answer.
    keys("QX\x1b");
    YesNo answer;
    EXPECT_EQ(run([&] { answer = ask_yes_no(2, 0, "Sure? "); }), 0);
    EXPECT_EQ(answer.key, KEY_ESCAPE);
    EXPECT_GE(answer.area, 1);
    EXPECT_TRUE(host_.keys.empty());
}

TEST_F(WriterFlowTest, ShortHeapSaysNotEnoughMemoryAndMakesNoFile) {
    // Room for the dictionary, but less than 5000 bytes for the output buffer.
    const size_t keep = kGifDictionaryBytes + 4000;
    // Everything but `keep` bytes is taken from the near heap. The same amount has to be released
    // after the save.
    const size_t take = pc::dos::near_available() - keep;
    ASSERT_TRUE(pc::dos::near_reserve(take));
    // Enter alone ends this save: it answers the error message, so the memory check fails before
    // the naming dialog needs a Y.
    EXPECT_EQ(save_with("\r"), 0);
    const auto shown = message_pixels(0);
    pc::dos::near_release(take);
    restore_all_areas();
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(shown, drawn("Not enough memory", "Press Enter to continue"));
}

TEST_F(WriterFlowTest, AreasPutThePictureBackExactly) {
    for (Layout layout : {Layout::Linear256, Layout::Planar16, Layout::Packed16}) {
        screen(layout);
        mode_selection.graphics_on = 1;
        palette(settings.color256 ? 256 : 16);
        draw(640, 480, 0, 0, [](int x, int y) { return static_cast<uint8_t>(x * 5 + y); });
        std::vector<uint8_t> before(640), after(640);
        auto snapshot = [&](std::vector<uint8_t>& out) {
            out.clear();
            std::vector<uint8_t> line(640);
            // 80 lines are five text rows, one more than the rows 0 to 3 on which the messages are
            // placed.
            for (uint16_t y = 0; y < 80; ++y) {
                if (settings.color256 || surface.packed16) {
                    read_screen_pixels(y, 0, ALONG_ROW, 640, line);
                } else {
                    read_planar_pixels(y, 0, ALONG_ROW, 640, line, 4);
                }
                out.insert(out.end(), line.begin(), line.end());
            }
        };
        snapshot(before);
        int16_t used = 0;
        // The loop uses up every area, and each call returns the number in use so far, from 1 up.
        for (int16_t i = 0; i < kMessageAreas; ++i) {
            used = show_area_message(static_cast<int16_t>(i % 4), static_cast<int16_t>(i * 3), "Message");
            EXPECT_EQ(used, i + 1);
        }
        // With no area free the call returns 0 instead of a number.
        EXPECT_EQ(save_screen_area(0, 0, 1, 5), 0);  // all ten in use
        snapshot(after);
        // The messages must have changed the screen, or the comparison after the restore would
        // prove nothing.
        EXPECT_NE(after, before);
        restore_all_areas();
        EXPECT_EQ(writer.areas_in_use, 0);
        snapshot(after);
        EXPECT_EQ(after, before);
    }
}

TEST_F(WriterFlowTest, BufferedWriteFlushesWhenTheLimitWouldBePassed) {
    ASSERT_NE(create_output("C:\\OUT.BIN"), 0);
    ASSERT_TRUE(pc::dos::near_reserve(100));
    // The test sets up by hand the 100-byte buffer and its share of the near heap, without going
    // through a whole save.
    writer.buffer.assign(100, 0);
    writer.fresh = 1;
    const std::vector<uint8_t> ten(10, 7);
    // The result is the number of bytes that this call sent to the file. The third call would make
    // 30, so the 20 waiting are written first and its own ten stay behind. The fourth call's 500
    // is cut to the buffer's 100, so 20 bytes wait for the final flush and the file ends with 40.
    EXPECT_EQ(buffered_write(ten, 0, 25), 0);
    EXPECT_EQ(buffered_write(ten, 0, 25), 0);
    EXPECT_EQ(buffered_write(ten, 0, 25), 20);        // 30 would pass the limit
    EXPECT_EQ(buffered_write(ten, 0, 500), 0);        // the limit is never above the buffer
    EXPECT_EQ(buffered_write({}, 1, 25), 20);         // final flush
    EXPECT_EQ(writer_end(0, "C:\\OUT.BIN"), 0);
    EXPECT_EQ(read_bytes(host_file("OUT.BIN")), std::vector<uint8_t>(40, 7));
}

// Passes the keys on and makes one change on the host at the first wait for
// the clock: the stand-by notice, between the naming dialog and the write.
class ChangeAfterDialog final : public pc::Host {
public:
    // Only a reference to the key feeder is kept, so the feeder has to outlive this host.
    ChangeAfterDialog(KeyFeeder& keys, std::function<void()> change) : keys_(keys), change_(std::move(change)) {}
    void idle(pc::Idle why) override {
        // The exchange empties change_ before the call, so the change is made once even if the
        // program waits for the clock again. An empty change_ is skipped, which suits the cases
        // that change nothing.
        if (why == pc::Idle::Time && change_) std::exchange(change_, {})();
        // Every wait is still passed on, because the feeder moves the clock and types the keys.
        keys_.idle(why);
    }
    uint64_t now_ms() override { return keys_.now_ms(); }

private:
    KeyFeeder& keys_;
    std::function<void()> change_;
};

// Saving over files of every kind: afterwards the directory holds exactly
// the files expected, with their bytes and permission bits, and the message
// says what happened.
TEST_F(WriterFlowTest, SaveTargetsEndWithTheExpectedFilesAndMessage) {
    namespace fs = std::filesystem;
    using Files = std::map<std::string, std::string>;  // host name -> "<gif> 0644", "old 0444", "->target"
    // The victim lies outside the drive directory and is compared after every case, so a write
    // that followed the link would be noticed.
    TempDrive outside;
    ASSERT_TRUE(outside.make("kavo-outside"));
    outside.write("victim", "victim");
    const fs::path victim = outside.root() / "victim";
    struct Case {
        const char* what;
        Files before;  // files made first (contents and octal mode)
        const char* stem;
        const char* typed;
        std::function<void()> during;  // write fault set for the save
        rlim_t size_limit;             // file-size limit during the save, 0: none
        std::function<void()> change;  // host change between dialog and write
        Files after;
        const char* message;
    };
    auto make = [&](const Files& files) {
        for (const auto& [name, spec] : files) {
            // The split is at the last space, so contents may hold spaces: "old 0644" is the text
            // "old" and octal mode 0644.
            const size_t space = spec.rfind(' ');
            write_host_file(name, spec.substr(0, space));
            // The mode is set after the writing, as a file made 0444 first could refuse its
            // contents.
            fs::permissions(host_file(name), static_cast<fs::perms>(std::stoi(spec.substr(space + 1), nullptr, 8)));
        }
    };
    auto listing = [&] {
        Files out;
        for (const auto& e : fs::directory_iterator(root())) {
            const std::string name = e.path().filename().string();
            // The entry "data" belongs to none of the cases. It is left out here and spared by the
            // clean-up below.
            if (name == "data") continue;
            // Links are dealt with before anything is read, because reading or asking for the
            // status would follow them to the target.
            if (e.is_symlink()) {
                out[name] = "->" + fs::read_symlink(e.path()).string();
                continue;
            }
            const std::vector<uint8_t> bytes = read_bytes(e.path());
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(e.status().permissions()));
            // A complete GIF is listed as "<gif>" whatever its bytes, so the table can name the
            // result without holding the encoded picture.
            out[name] = (is_gif(bytes) ? std::string("<gif>") : std::string(bytes.begin(), bytes.end())) + " " + mode;
        }
        return out;
    };
    // "YN" replaces the file, and the cases that fail add Enter for the message. A replaced file
    // keeps its host name, even a long one reached as HOLIDA~1, and its permission bits. A failed
    // save leaves the old contents and bits, and no extra file.
    const Case cases[] = {
        {"an 8.3 name", {{"PIC.GIF", "old 0644"}}, "C:\\PIC", "YN", {}, 0, {},
         {{"PIC.GIF", "<gif> 0644"}}, "File saved as C:\\PIC.GIF"},
        {"a long name alone", {{"holiday photo 2023.gif", "old 0644"}}, "C:\\HOLIDA~1", "YN", {}, 0, {},
         {{"holiday photo 2023.gif", "<gif> 0644"}}, "File saved as C:\\HOLIDA~1.GIF"},
        {"a long name whose stem a sibling shares",
         {{"holiday photo 2023.gif", "old 0644"}, {"holiday photo 2024.gif", "other 0644"}}, "C:\\HOLIDA~1", "YN",
         {}, 0, {}, {{"holiday photo 2023.gif", "<gif> 0644"}, {"holiday photo 2024.gif", "other 0644"}},
         "File saved as C:\\HOLIDA~1.GIF"},
        {"a read-only file", {{"PIC.GIF", "old 0444"}}, "C:\\PIC", "YN\r", {}, 0, {}, {{"PIC.GIF", "old 0444"}},
         "Can't open C:\\PIC.GIF"},
        {"a private file", {{"PIC.GIF", "old 0600"}}, "C:\\PIC", "YN", {}, 0, {}, {{"PIC.GIF", "<gif> 0600"}},
         "File saved as C:\\PIC.GIF"},
        {"a directory that becomes full", {{"PIC.GIF", "old 0640"}}, "C:\\PIC", "YN\r",
         [] { pc::dos::set_write_fault({1000, ENOSPC, 0}); }, 0, {}, {{"PIC.GIF", "old 0640"}},
         "File error, disk probably full"},
        {"a directory full when the file is flushed", {{"PIC.GIF", "old 0640"}}, "C:\\PIC", "YN\r",
         [] { pc::dos::set_write_fault({-1, 0, ENOSPC}); }, 0, {}, {{"PIC.GIF", "old 0640"}},
         "File error, disk probably full"},
        {"a file-size limit", {{"PIC.GIF", "old 0640"}}, "C:\\PIC", "YN\r", {}, 1000, {}, {{"PIC.GIF", "old 0640"}},
         "File error, disk probably full"},
        {"a target replaced on the host", {{"PIC.GIF", "old 0644"}}, "C:\\PIC", "YN", {}, 0,
         [&] {
             // The new file ends with mode 0600, not the 0644 seen during the dialog, so the bits
             // come from the file that is there when the save replaces it.
             fs::remove(host_file("PIC.GIF"));
             make({{"PIC.GIF", "host's 0600"}});
         },
         {{"PIC.GIF", "<gif> 0600"}}, "File saved as C:\\PIC.GIF"},
        {"a target replaced by a link to the outside", {{"PIC.GIF", "old 0644"}}, "C:\\PIC", "YN\r", {}, 0,
         [&] {
             // The name now leads out of the drive, and the save is refused: the link stays as it
             // is and the victim keeps its text.
             fs::remove(host_file("PIC.GIF"));
             fs::create_symlink(victim, host_file("PIC.GIF"));
         },
         {{"PIC.GIF", "->" + victim.string()}}, "Can't open C:\\PIC.GIF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.before);
        ChangeAfterDialog host(host_, c.change);
        pc::set_host(&host);
        std::vector<uint8_t> shown;
        {
            // The limit object exists only for cases that ask for one, and it ends with this
            // block, before the directory is listed and cleared.
            std::optional<FileSizeLimit> limit;
            if (c.size_limit != 0) limit.emplace(c.size_limit);
            if (c.during) c.during();
            EXPECT_EQ(save_with(c.typed, c.stem), 0);
            // The fault is global, so it is cleared at once and cannot reach the next case's
            // files.
            pc::dos::set_write_fault({});
            shown = message_pixels(0);
        }
        // The wrapper goes away at the end of this round, so the machine must be given the lasting
        // host again before that.
        pc::set_host(&host_);
        EXPECT_TRUE(host_.keys.empty());
        EXPECT_EQ(listing(), c.after);
        EXPECT_EQ(read_bytes(victim), (std::vector<uint8_t>{'v', 'i', 'c', 't', 'i', 'm'}));
        restore_all_areas();
        // Both the success and the disk-full message begin with "File ", so the longer prefix
        // "File error" is needed to tell them apart. "Can't open" already fails the first test.
        const bool saved = std::string_view(c.message).substr(0, 5) == "File " &&
                           std::string_view(c.message).substr(0, 10) != "File error";
        EXPECT_EQ(shown, drawn(c.message, "Press Enter to continue"));
        EXPECT_EQ(file_list_changed, saved ? 1 : 0);
        // Without this reset a failed case after a good one would still see 1.
        file_list_changed = 0;
        clear_display(640, 480, kWindowSegment);
        draw(120, 80, 8, 40, [](int x, int y) { return static_cast<uint8_t>(x + 2 * y); });
        for (const auto& e : fs::directory_iterator(root())) {
            // remove_all deletes a link itself and not what it points to, so the victim is still
            // there for the check in every round.
            if (e.path().filename() != "data") fs::remove_all(e.path());
        }
    }
}

}  // namespace
}  // namespace kavo::test
