// The window's firmware: the firmware line and the About box show where it came from, its stamp
// and digest; Firmware... loads a folder for the next Execute, and a folder that cannot be used
// or holds test images is refused with the old firmware kept.
#include <QFile>
#include <functional>

#include "tests/support/firmware_folder.h"
#include "tests/ui/window_fixture.h"

namespace ferd::test {
namespace {

// Checks which firmware the window holds, shows and writes, comparing it with sets the tests load
// from temporary folders. Load reads such a folder directly, Expected words the firmware line for
// a set, and the fixture opens a window, presses Firmware... with a prepared answer and reads the
// About box. A refused folder must leave both the line and the set in the window unchanged, while
// an accepted one must reach the simulated device's flash.
std::shared_ptr<const CFirmwareSet> Load(const CFirmwareFolder& folder) {
    auto loaded = CFirmwareSet::LoadFolder(folder.Path());
    // LoadFolder returns a variant; if it holds an error instead of a set, std::get throws and the
    // test fails there.
    return std::get<std::shared_ptr<const CFirmwareSet>>(std::move(loaded));
}

QString PathText(const std::filesystem::path& path) {
    // Decodes the path's bytes the way Qt does for file names, so the text can be compared with
    // what the window shows.
    return QFile::decodeName(path.c_str());
}

// The firmware line as CFirmwareSet words it.
QString Expected(const CFirmwareSet& set) {
    // One arg call fills all three places in a single pass, so a percent sign in the folder's path
    // is not taken for a place marker.
    return QStringLiteral("Firmware: %1\nStamp: %2   Digest: %3")
        .arg(QString::fromStdString(set.SourceText()), QString::fromStdString(set.VersionStamp()),
             QString::fromStdString(set.ShortDigest()));
}

class FirmwareWindowTest : public WindowTest {
protected:
    // The firmware line whole, as its tip shows it: the line itself is cut in its middle where
    // it is wider than the window (a folder's path and whether its SHA256SUMS checked it).
    QString FirmwareTip() { return Control<QLabel>("firmware").toolTip(); }
    CFerdUpdatorDlg& Open(WindowFirmware firmware) {
        window = std::make_unique<CFerdUpdatorDlg>(device->Services(), 1, clock,
                                                   std::move(firmware), TestLockFolder());
        window->show();
        EXPECT_TRUE(WaitForPorts());
        return *window;
    }
    // Firmware... as the user presses it, with the folder the chooser hands back.
    void Choose(const std::filesystem::path& folder) {
        window->SetFolderChooser(
            [path = PathText(folder)](QWidget*, const QString&) { return path; });
        QTest::mouseClick(&ChooseFirmware(), Qt::LeftButton);
    }
    QString AboutFirmware() {
        window->OnAbout();
        QDialog* about = OpenAboutBox();
        auto* line = about != nullptr ? about->findChild<QLabel*>("firmware") : nullptr;
        if (line == nullptr) {
            ADD_FAILURE() << "no About box with its firmware line";
            return {};
        }
        const QString shown = line->toolTip();
        about->accept();
        return shown;
    }
};

TEST_F(FirmwareWindowTest, LineAndAboutBoxShowTheSetTheWindowWasStartedWith) {
    const CFirmwareFolder folder(3);
    const std::shared_ptr<const CFirmwareSet> sets[] = {CFirmwareSet::BuiltIn(), Load(folder)};
    for (const auto& set : sets) {
        Open({.set = set, .allowPlaceholder = true});
        const QString expected = Expected(*set);
        EXPECT_EQ(FirmwareTip().toStdString(), expected.toStdString());
        EXPECT_EQ(AboutFirmware().toStdString(), expected.toStdString());
        EXPECT_TRUE(FirmwareTip().contains(QString::fromStdString(set->ShortDigest())));
    }
    // The folder's line names the folder, and its digest is not the built-in one.
    EXPECT_TRUE(FirmwareTip().startsWith("Firmware: folder " + PathText(folder.Path())))
        << FirmwareTip().toStdString();
    // Both ends of the line stay in sight: the folder's start, and whether it was checked.
    EXPECT_TRUE(FirmwareLine().startsWith("Firmware: folder ")) << FirmwareLine().toStdString();
    EXPECT_TRUE(FirmwareLine().section('\n', 0, 0).endsWith("SHA256SUMS)"))
        << FirmwareLine().toStdString();
    EXPECT_NE(Load(folder)->ShortDigest(), CFirmwareSet::BuiltIn()->ShortDigest());
}

TEST_F(FirmwareWindowTest, AChosenFolderIsWhatTheNextExecuteWrites) {
    const CFirmwareFolder folder(5);
    const auto chosen = Load(folder);
    // A device that only matches its plan when it was given the folder's images.
    sim::SimulatorConfig config;
    config.firmware = chosen;
    device = std::make_unique<CSimulatedDevice>(std::move(config));
    Open({.allowPlaceholder = true});
    Choose(folder.Path());
    EXPECT_EQ(OpenErrorBox(), nullptr);
    EXPECT_EQ(FirmwareTip(), Expected(*chosen));
    EXPECT_EQ(AboutFirmware(), Expected(*chosen));

    QTest::mouseClick(&Execute(), Qt::LeftButton);
    EXPECT_FALSE(ChooseFirmware().isEnabled()) << "no other firmware while one is written";
    // Its handler, reached all the same, neither asks for a folder nor takes one.
    bool asked = false;
    window->SetFolderChooser([&](QWidget*, const QString&) {
        asked = true;
        return PathText(folder.Path());
    });
    window->OnChooseFirmware();
    EXPECT_FALSE(asked);
    EXPECT_EQ(OpenErrorBox(), nullptr);
    EXPECT_EQ(FirmwareTip(), Expected(*chosen));
    ASSERT_TRUE(WaitForStatus(QStringLiteral("Version update completed.")))
        << Status().toStdString();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
    EXPECT_TRUE(WaitUntil([&] { return ChooseFirmware().isEnabled(); }));
}

TEST_F(FirmwareWindowTest, ACancelledChooserChangesNothing) {
    Open({.allowPlaceholder = true});
    const QString before = FirmwareLine();
    // A null QString is what Qt's own folder dialog returns when the user cancels.
    window->SetFolderChooser([](QWidget*, const QString&) { return QString(); });
    QTest::mouseClick(&ChooseFirmware(), Qt::LeftButton);
    EXPECT_EQ(OpenErrorBox(), nullptr);
    EXPECT_EQ(FirmwareLine(), before);
}

// What a spoiled folder hands the window: the folder to choose and the files the box must name.
struct Spoiled {
    std::filesystem::path chosen;
    std::vector<std::filesystem::path> named;
};

struct BadFolderCase {
    const char* name;
    // Damages a fresh, complete folder in place and returns what to choose and which paths the
    // message must name.
    std::function<Spoiled(CFirmwareFolder&)> spoil;
};

TEST_F(FirmwareWindowTest, AFolderThatCannotBeUsedIsRefusedNamingEveryBadFileAndTheOldStays) {
    const int first = kImageInfos[0].id;
    const int middle = kImageInfos[3].id;
    const int last = kImageInfos[5].id;
    const BadFolderCase cases[] = {
        {"one missing",
         [&](CFirmwareFolder& folder) {
             std::filesystem::remove(folder.File(middle));
             return Spoiled{folder.Path(), {folder.File(middle)}};
         }},
        {"one missing, one too short, one too long",
         [&](CFirmwareFolder& folder) {
             std::filesystem::remove(folder.File(first));
             folder.Write(middle, {1, 2, 3});
             folder.Write(last, std::vector<std::uint8_t>(kImageInfos[5].size + 1, 0x5A));
             return Spoiled{folder.Path(),
                            {folder.File(first), folder.File(middle), folder.File(last)}};
         }},
        {"no folder there",
         [](CFirmwareFolder& folder) {
             return Spoiled{folder.Path() / "gone", {folder.Path() / "gone"}};
         }},
    };
    const CFirmwareFolder good(7);
    for (const BadFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open({.set = Load(good), .allowPlaceholder = true});
        const QString before = FirmwareLine();
        CFirmwareFolder bad(11);
        const Spoiled spoiled = c.spoil(bad);
        Choose(spoiled.chosen);
        QMessageBox* box = WaitForErrorBox();
        ASSERT_NE(box, nullptr);
        for (const auto& file : spoiled.named) {
            EXPECT_TRUE(box->text().contains(PathText(file)))
                << file << " not in: " << box->text().toStdString();
        }
        EXPECT_TRUE(box->text().contains("The firmware stays as it was."));
        ClickOk(*box);
        EXPECT_EQ(FirmwareLine(), before);
        EXPECT_EQ(FirmwareTip(), Expected(*Load(good)));
    }
}

TEST_F(FirmwareWindowTest, AFolderOfTestImagesIsTakenOnlyWhenTheyAreAllowed) {
    CFirmwareFolder copies(13);
    for (const ImageInfo& info : kImageInfos) {
        copies.WritePlaceholder(info.id);
    }
    const CFirmwareFolder good(17);
    ASSERT_TRUE(Load(copies)->IsPlaceholder());
    ASSERT_FALSE(Load(good)->IsPlaceholder());
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        Open({.set = Load(good), .allowPlaceholder = allowed});
        Choose(copies.Path());
        if (allowed) {
            EXPECT_EQ(OpenErrorBox(), nullptr);
            EXPECT_EQ(FirmwareTip(), Expected(*Load(copies)));
            continue;
        }
        QMessageBox* box = WaitForErrorBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().contains("holds only test images")) << box->text().toStdString();
        EXPECT_FALSE(box->text().contains("--")) << box->text().toStdString();
        ClickOk(*box);
        EXPECT_EQ(FirmwareTip(), Expected(*Load(good)));
    }
}

}  // namespace
}  // namespace ferd::test
