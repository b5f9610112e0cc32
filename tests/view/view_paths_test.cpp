// What the view hands out for a request, through the web server's rules and the
// view's routes: only the page's files and the meshes that object records name,
// whatever the request path tries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "tools/view/ViewRoutes.h"
#include "tools/web/Admission.h"
#include "tools/web/MeshCatalog.h"
#include "tools/web/RequestPath.h"

namespace view = wenlox::tools::view;
namespace web = wenlox::tools::web;

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// web/ with the page, meshes/ with named and unnamed meshes, a glTF with its
// buffer, and a secret beside both that a symbolic link points at.
class ServedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("wenlox-view-paths-" + std::to_string(std::random_device{}()));
        writeFile(root / "web/index.html", "<html>page</html>");
        writeFile(root / "web/app.js", "app();");
        writeFile(root / "web/app.css", "body{}");
        writeFile(root / "secret.txt", "secret");
        writeFile(root / "meshes/arm.stl", "solid arm");
        writeFile(root / "meshes/unnamed.obj", "v 0 0 0");
        writeFile(root / "meshes/notes.txt", "not a mesh");
        writeFile(root / "meshes/my robot.glb", "glTF");
        writeFile(root / "meshes/sub/robot.gltf",
                  R"({"buffers":[{"uri":"robot%20data.bin"},{"uri":"../../secret.txt"},)"
                  R"({"uri":"data:application/octet-stream;base64,AAAA"}],)"
                  R"("images":[{"uri":"skin.png"}]})");
        writeFile(root / "meshes/sub/robot data.bin", "bin");
        writeFile(root / "meshes/sub/skin.png", "png");
        writeFile(root / "meshes/sub/other.bin", "other");
        writeFile(root / "meshes/mixed/Case.Gltf", R"({"buffers":[{"uri":"part.bin"}]})");
        writeFile(root / "meshes/mixed/part.bin", "bin");
        // Where links cannot be made (Wine), the row for one only sees a missing file.
        std::error_code noLinks;
        fs::create_symlink(root / "secret.txt", root / "meshes/escape.stl", noLinks);
        meshes = std::make_unique<web::MeshCatalog>(root / "meshes");
        for (const char* name : {"arm.stl", "sub/robot.gltf", "escape.stl", "notes.txt",
                                 "my robot.glb", "../secret.txt", "mixed/Case.Gltf"})
            meshes->publish(name);
        routes = std::make_unique<view::ViewRoutes>(root / "web", *meshes);
    }
    void TearDown() override { fs::remove_all(root); }

    // As the server answers: its own rules first, then the view's routes.
    web::SiteReply answer(const std::string& method, const std::string& target,
                          const std::string& host, const std::string& origin, bool upgrade,
                          int hostHeaders = 1, bool loopbackOnly = true) const {
        web::WebRequest request;
        request.method = method;
        request.target = target;
        request.host = host;
        request.hostHeaders = hostHeaders;
        request.origin = origin;
        request.upgrade = upgrade;
        web::AccessRules rules;
        rules.loopbackOnly = loopbackOnly;
        web::Admission admission = web::admit(request, rules);
        if (admission.status == 0) return routes->route(target, upgrade);
        web::SiteReply refused;
        refused.status = admission.status;
        refused.body = admission.reason;
        return refused;
    }

    web::SiteReply get(const std::string& target) const {
        return answer("GET", target, "127.0.0.1:8760", "", false);
    }

    fs::path root;
    std::unique_ptr<web::MeshCatalog> meshes;
    std::unique_ptr<view::ViewRoutes> routes;
};

struct PathCase {
    const char* target;
    int status;
    const char* file;  // relative to the fixture's root, for 200
    const char* contentType;
};

class RequestPaths : public ServedFiles, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RequestPaths, AnswerAsExpected) {
    const PathCase& row = GetParam();
    web::SiteReply reply = get(row.target);
    EXPECT_EQ(reply.status, row.status) << row.target << ": " << reply.body;
    if (row.status == 200) {
        EXPECT_EQ(reply.file, fs::canonical(root / row.file)) << row.target;
        EXPECT_EQ(reply.contentType, row.contentType) << row.target;
    } else {
        EXPECT_TRUE(reply.file.empty()) << row.target;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestPaths,
    ::testing::Values(
        PathCase{"/", 200, "web/index.html", "text/html; charset=utf-8"},
        PathCase{"/index.html?x=1#top", 200, "web/index.html", "text/html; charset=utf-8"},
        PathCase{"/app.js", 200, "web/app.js", "text/javascript; charset=utf-8"},
        PathCase{"/app.css", 200, "web/app.css", "text/css; charset=utf-8"},
        PathCase{"/mesh/arm.stl", 200, "meshes/arm.stl", "model/stl"},
        PathCase{"/mesh/my%20robot.glb", 200, "meshes/my robot.glb", "model/gltf-binary"},
        PathCase{"/mesh/sub/robot.gltf", 200, "meshes/sub/robot.gltf", "model/gltf+json"},
        PathCase{"/mesh/sub/robot%20data.bin", 200, "meshes/sub/robot data.bin",
                 "application/octet-stream"},
        PathCase{"/mesh/sub/skin.png", 200, "meshes/sub/skin.png", "image/png"},
        // An extension in mixed case is still a glTF, with its own files.
        PathCase{"/mesh/mixed/part.bin", 200, "meshes/mixed/part.bin", "application/octet-stream"},
        PathCase{"/nothing.js", 404, "", ""}, PathCase{"/../secret.txt", 404, "", ""},
        PathCase{"/%2e%2e/secret.txt", 404, "", ""}, PathCase{"/%2E%2E%2Fsecret.txt", 404, "", ""},
        PathCase{"/mesh/..%2f..%2fsecret.txt", 404, "", ""},
        PathCase{"/mesh/../secret.txt", 404, "", ""}, PathCase{"/..\\secret.txt", 404, "", ""},
        PathCase{"/%5c..%5csecret.txt", 404, "", ""}, PathCase{"//etc/passwd", 404, "", ""},
        PathCase{"/%2fetc%2fpasswd", 404, "", ""}, PathCase{"/mesh/C:/secret.txt", 404, "", ""},
        PathCase{"/mesh/unnamed.obj", 404, "", ""},    // no object names it
        PathCase{"/mesh/notes.txt", 404, "", ""},      // named, but no mesh type
        PathCase{"/mesh/escape.stl", 404, "", ""},     // a link out of the folder
        PathCase{"/mesh/sub/other.bin", 404, "", ""},  // the glTF does not use it
        PathCase{"/mesh/", 404, "", ""}, PathCase{"/web/index.html", 404, "", ""},
        PathCase{"/%zz", 400, "", ""}, PathCase{"/a%0", 400, "", ""},
        PathCase{"/a%00.js", 400, "", ""}, PathCase{"/feed", 426, "", ""}));

TEST_F(ServedFiles, PublishAnswersWithAnEncodedUrlOrNothing) {
    EXPECT_EQ(meshes->publish("my robot.glb"), "/mesh/my%20robot.glb");
    EXPECT_EQ(meshes->publish("missing.stl"), std::nullopt);
    EXPECT_EQ(meshes->publish("/etc/passwd.stl"), std::nullopt);
    EXPECT_EQ(meshes->publish("sub\\robot.gltf"), std::nullopt);
}

TEST_F(ServedFiles, ClearedCatalogServesNoMesh) {
    meshes->clear();
    EXPECT_EQ(get("/mesh/arm.stl").status, 404);
}

// Runs side by side publish meshes of their own: letting one go leaves what
// another still uses, a glTF's files with it.
TEST_F(ServedFiles, ReleasingARunLeavesTheMeshesOfAnother) {
    meshes->clear();
    meshes->publish("arm.stl", 1);
    meshes->publish("sub/robot.gltf", 1);
    meshes->publish("sub/robot.gltf", 2);
    meshes->release(2);
    EXPECT_EQ(get("/mesh/arm.stl").status, 200);
    meshes->publish("arm.stl", 2);
    meshes->release(1);
    EXPECT_EQ(get("/mesh/arm.stl").status, 200);
    EXPECT_EQ(get("/mesh/sub/robot.gltf").status, 404);
    EXPECT_EQ(get("/mesh/sub/skin.png").status, 404);
    meshes->release(2);
    EXPECT_EQ(get("/mesh/arm.stl").status, 404);
}

TEST_F(ServedFiles, OtherMethodsAreRefused) {
    EXPECT_EQ(answer("POST", "/", "127.0.0.1:8760", "", false).status, 405);
    EXPECT_EQ(answer("HEAD", "/", "127.0.0.1:8760", "", false).status, 200);
}

struct FeedCase {
    const char* host;
    const char* origin;
    int status;
};

class FeedUpgrade : public ServedFiles, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(FeedUpgrade, ChecksHostAndOrigin) {
    const FeedCase& row = GetParam();
    web::SiteReply reply = answer("GET", "/feed", row.host, row.origin, true);
    EXPECT_EQ(reply.status, row.status) << row.host << " / " << row.origin;
    EXPECT_EQ(reply.upgrade, row.status == 101);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FeedUpgrade,
    ::testing::Values(FeedCase{"127.0.0.1:8760", "http://127.0.0.1:8760", 101},
                      FeedCase{"localhost:8760", "http://LOCALHOST:8760", 101},
                      FeedCase{"[::1]:8760", "http://[::1]:8760", 101},
                      FeedCase{"127.0.0.1:8760", "", 101},  // no browser behind it
                      FeedCase{"127.0.0.1:8760", "http://evil.example", 403},
                      FeedCase{"127.0.0.1:8760", "http://127.0.0.1:9999", 403},
                      FeedCase{"127.0.0.1:8760", "https://127.0.0.1:8760", 403},
                      FeedCase{"127.0.0.1:8760", "null", 403},
                      // A name that resolves to us: the page is another site's.
                      FeedCase{"evil.example:8760", "http://evil.example:8760", 403},
                      FeedCase{"127.0.0.1.evil.example:8760", "", 403}));

struct HostCase {
    const char* host;
    int hostHeaders;
    int status;  // of the page, from a server on loopback
};

class HostHeaders : public ServedFiles, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostHeaders, OnlyOneWellFormedHostIsServed) {
    const HostCase& row = GetParam();
    EXPECT_EQ(answer("GET", "/", row.host, "", false, row.hostHeaders).status, row.status)
        << row.host;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostHeaders,
    ::testing::Values(HostCase{"127.0.0.1", 1, 200}, HostCase{"localhost:8760", 1, 200},
                      HostCase{"[::1]", 1, 200}, HostCase{"127.1.2.3:65535", 1, 200},
                      HostCase{"127.0.0.1:80@evil.com", 1, 400}, HostCase{"localhost:evil", 1, 400},
                      HostCase{"localhost:", 1, 400}, HostCase{"localhost:65536", 1, 400},
                      HostCase{"localhost:8760:1", 1, 400}, HostCase{"[::1]x", 1, 400},
                      HostCase{"[::1", 1, 400}, HostCase{"[evil.com]", 1, 400},
                      HostCase{"local host", 1, 400}, HostCase{"", 1, 400},
                      HostCase{"127.0.0.1", 0, 400}, HostCase{"127.0.0.1", 2, 400}));

TEST_F(ServedFiles, ServerBoundBeyondLoopbackTakesAnyHostButStillItsOwnOrigin) {
    EXPECT_EQ(
        answer("GET", "/feed", "viewer.lan:8760", "http://viewer.lan:8760", true, 1, false).status,
        101);
    EXPECT_EQ(
        answer("GET", "/feed", "viewer.lan:8760", "http://evil.example", true, 1, false).status,
        403);
    EXPECT_EQ(answer("GET", "/", "viewer.lan:80@evil.example", "", false, 1, false).status, 400);
}

}  // namespace
