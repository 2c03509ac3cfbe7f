// The uninstall clean-up on hand-made accounts: what goes, what stays, and that links in an
// account's folders lead nowhere.
#include <Portable/UninstallCleanup.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using namespace zov::service;

// Makes any missing parent folders first, so a test can write a deep path in one call.
void Write (const fs::path& path, const std::string& text)
{
    fs::create_directories (path.parent_path());
    std::ofstream (path) << text;
}

struct Account
{
    // Each account gets its own home under root, with .config and run folders. account is built
    // from the name and those two folders, in that order, as the clean-up receives them.
    Account (const fs::path& root, const std::string& name)
        : home (root / name)
    {
        fs::create_directories (home / ".config");
        fs::create_directories (home / "run");
        account = {name, (home / ".config").string(), (home / "run").string()};
    }
    fs::path home;
    CleanupAccount account;
    fs::path Product() const { return home / ".config/Sarvik/Gaming Mouse"; }
};

TEST (UninstallCleanup, RemovesTheProductAndAnEmptiedVendorFolderOnly)
{
    qztest::TempDir temp;
    // Three cases: ann has only this product in the vendor folder, bob has a second product beside
    // it, and cid has no product data at all.
    Account emptied (temp.path(), "ann"), shared (temp.path(), "bob"), bare (temp.path(), "cid");
    Write (emptied.Product() / "Q/mouse.json", "{}");
    Write (shared.Product() / "Q/mouse.json", "{}");
    Write (shared.home / ".config/Sarvik/Other product/keep", "x");
    const std::vector<CleanupAccount> accounts{emptied.account, shared.account, bare.account};

    // ann's vendor folder is left empty by removing the product and then goes too. bob's stays
    // because another product is in it, and cid's .config is untouched.
    deleteUserDataFolders (accounts);
    EXPECT_FALSE (fs::exists (emptied.home / ".config/Sarvik"));
    EXPECT_FALSE (fs::exists (shared.Product()));
    EXPECT_TRUE (fs::exists (shared.home / ".config/Sarvik/Other product/keep"));
    EXPECT_TRUE (fs::exists (bare.home / ".config"));

    deleteUserDataFolders (accounts); // a second run finds nothing and changes nothing
    EXPECT_TRUE (fs::exists (shared.home / ".config/Sarvik/Other product/keep"));
    // All three accounts are still listed after everything was removed, one entry per account.
    EXPECT_EQ (listUserDataFolders (accounts).size(), 3u);
}

TEST (UninstallCleanup, UpdateFoldersGoTheOtherRuntimeFilesStay)
{
    qztest::TempDir temp;
    Account user (temp.path(), "ann");
    const fs::path run = user.home / "run";
    // The update folder and a name that only adds a suffix to it both count as update folders,
    // which makes the two found. The lock file and a folder with a different name must survive.
    Write (run / (std::string (kUpdateFolderName) + "/package.zip"), "zip");
    Write (run / (std::string (kUpdateFolderName) + "-2/setup"), "x");
    Write (run / "WvGamingUI.lock", "");
    Write (run / "B846A75F-other/keep", "x");
    EXPECT_EQ (listUserTempFolders ({user.account}, kUpdateFolderName).size(), 2u);
    removeGuidTempFolders ({user.account});
    EXPECT_FALSE (fs::exists (run / kUpdateFolderName));
    EXPECT_FALSE (fs::exists (run / (std::string (kUpdateFolderName) + "-2")));
    EXPECT_TRUE (fs::exists (run / "WvGamingUI.lock"));
    EXPECT_TRUE (fs::exists (run / "B846A75F-other/keep"));
}

TEST (UninstallCleanup, LinksInAnAccountLeadNowhere)
{
    qztest::TempDir temp;
    // outside holds sentinels at the places each link below leads to, so following any link during
    // removal would delete one of them.
    const fs::path outside = fs::path (temp.path()) / "outside";
    Write (outside / "sentinel", "keep");
    Write (outside / "Gaming Mouse/sentinel", "keep");
    Account vendorLink (temp.path(), "ann"), productLink (temp.path(), "bob"), inside (temp.path(), "cid"),
        updateLink (temp.path(), "dan");
    // Four ways out: the vendor folder is a link, the product folder is a link, a link sits inside
    // a real product folder, and the update folder is a link.
    fs::create_directory_symlink (outside, vendorLink.home / ".config/Sarvik");
    fs::create_directories (productLink.home / ".config/Sarvik");
    fs::create_directory_symlink (outside, productLink.Product());
    Write (inside.Product() / "Q/app.json", "{}");
    fs::create_directory_symlink (outside, inside.Product() / "Q/escape");
    fs::create_directory_symlink (outside, updateLink.home / "run" / kUpdateFolderName);

    const std::vector<CleanupAccount> accounts{vendorLink.account, productLink.account, inside.account,
                                               updateLink.account};
    deleteUserDataFolders (accounts);
    removeGuidTempFolders (accounts);
    // Through vendorLink, the product path resolves to outside/Gaming Mouse, and through
    // productLink it resolves to outside itself. Both sentinels intact means neither was followed.
    EXPECT_EQ (qztest::ReadTextFile ((outside / "sentinel").string()), "keep");
    EXPECT_EQ (qztest::ReadTextFile ((outside / "Gaming Mouse/sentinel").string()), "keep");
    // inside's real folders are still removed; only its link pointed out of the account.
    EXPECT_FALSE (fs::exists (inside.home / ".config/Sarvik"));
}

TEST (UninstallCleanup, AsRootEachAccountIsCleanedAsItsOwner)
{
    // Handing files to another user and cleaning as that user need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to change users";
    qztest::TempDir temp;
    ::chmod (temp.path().c_str(), 0755);
    // The clean-up gets this account's name and must act with that user's rights.
    Account user (temp.path(), "nobody");
    Write (user.Product() / "Q/app.json", "{}");
    // A root-only file below the user's product folder: the owner cannot delete what root
    // planted there, so it survives (root would have deleted it).
    Write (user.Product() / "rootonly/file", "x");
    ::chmod ((user.Product() / "rootonly").c_str(), 0755);
    // Everything except rootonly and the entries directly in it is given to uid and gid 65534, the
    // same ids given to home below. lchown changes a link itself and not what it points to.
    for (const auto& entry : fs::recursive_directory_iterator (user.home))
        if (entry.path().filename() != "rootonly" && entry.path().parent_path().filename() != "rootonly")
            ::lchown (entry.path().c_str(), 65534, 65534);
    ::lchown (user.home.c_str(), 65534, 65534);
    // The owner can delete Q but not the root-owned file, so the two checks below show which
    // rights the removal ran with.
    deleteUserDataFolders ({user.account});
    EXPECT_FALSE (fs::exists (user.Product() / "Q"));
    EXPECT_TRUE (fs::exists (user.Product() / "rootonly/file"));
}
} // namespace
