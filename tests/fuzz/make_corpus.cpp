// Writes the seed corpora of the fuzz targets with the game's own writers: one
// datagram of each kind, discovery exchanges, config files, small models,
// pictures and a font image, and formats as the screens use them.
//
//   rink_fuzz_corpus <directory>     (normally tests/fuzz/corpus)
//
// The output is committed; run it again only when a writer changes.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/host_role.h"
#include "common/settings.h"
#include "net/messages.h"
#include "net/udp.h"
#include "sim/rules/event_log.h"
#include "sim/physics/vec_math.h"
#include "tools/assetgen/bgeo_writer.h"
#include "tools/assetgen/font_face.h"
#include "tools/assetgen/font_grid.h"
#include "tools/assetgen/image.h"

#include <stb_image_write.h>

#if __has_include("server/server_side.h")
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "replay/replay_writer.h"
#include "server/game_tick.h"
#include "sim/ai/ai.h"
#include "server/server_side.h"
#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
// Defined only when the server header is present. Without it the server, client and replay corpora
// are left out and the others are still written.
#define RINK_HAS_GAME_SIDES 1
#endif

namespace {

// Set by main before the first writer runs; the corpus paths are built from it.
std::string root;

// The result is ignored, so a directory that already exists is no error. It makes one level only,
// so the parent must be there first.
void make_dir(const std::string &path) { mkdir(path.c_str(), 0755); }

// Creates the target's directory on the way, so callers need not. A file that cannot be opened is
// reported and skipped, and the run goes on with the next one.
void write_file(const std::string &target, const std::string &name, const void *data, size_t size)
{
    make_dir(root + "/" + target);
    std::string path = root + "/" + target + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Shared by the datagram calls, each of which starts again at its beginning and returns a copy. A
// `fill` must therefore not call datagram itself, or it would overwrite the message being built.
uint8_t buffer[NET_PACKET_SIZE];

// A datagram: the magic, then whatever `fill` writes.
template <typename Fill> std::vector<uint8_t> datagram(Fill fill)
{
    BitWriter w;
    bit_writer_init(w, buffer, NET_PACKET_SIZE);
    // The magic takes bytes 0 to 3, so the output of `fill` starts at byte 4, where
    // write_client_stream looks for the message kind.
    net_write_bytes(w, "Skar", 1, 4);
    fill(w);
    // Must come before w.length is read, so that bits the writer still holds are part of the copy.
    bit_writer_flush(w);
    return std::vector<uint8_t>(buffer, buffer + w.length);
}

// Record form of the stateful targets: tag, 16-bit length, bytes.
void append_record(std::vector<uint8_t> &out, uint8_t tag, const std::vector<uint8_t> &bytes)
{
    out.push_back(tag);
    // Low byte first, as fuzz_next_record reads it: 300 bytes give 0x2c, then 0x01. Two bytes hold
    // the length, so a record can carry at most 65535 bytes.
    out.push_back((uint8_t)(bytes.size() & 0xff));
    out.push_back((uint8_t)(bytes.size() >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void write_bytes(const std::string &target, const std::string &name, const std::vector<uint8_t> &bytes)
{
    write_file(target, name, bytes.data(), bytes.size());
}

InfoReply info_reply(const char *name, int players)
{
    InfoReply m;
    // Gives the fields not set below a fixed value, so that no stray stack bytes reach the
    // committed output and a rerun gives the same file.
    std::memset(&m, 0, sizeof m);
    m.version = protocol_version;
    m.queryTime = 123456;
    m.playerCount = players;
    m.gameMode = 0;
    m.teamSize = 5;
    std::snprintf(m.serverName, sizeof m.serverName, "%s", name);
    return m;
}

ControlInput control_input(const char *chat, int sequence)
{
    ControlInput m;
    std::memset(&m, 0, sizeof m);
    m.matchNumber = 3;
    m.command.turn = 0.25f;
    m.command.forward = 1.0f;
    m.command.stickYaw = -0.4f;
    m.command.stickPitch = 0.2f;
    m.command.lookYaw = 1.5f;
    m.command.buttons = 5;
    m.snapshotAck = 41;
    m.eventAck = 7;
    // A null chat leaves hasChat and the other chat fields at zero from the memset. The length is
    // taken from the argument and not from the copy, so the text has to fit in chatText for the
    // two to agree.
    if (chat != nullptr) {
        m.hasChat = 1;
        m.chatSequence = sequence;
        m.chatLength = (int32_t)std::strlen(chat);
        std::snprintf(m.chatText, sizeof m.chatText, "%s", chat);
    }
    return m;
}

// A rink with skaters, pucks and sticks as a server would send it.
void fill_world(SnapshotWorld &world, int number, int baseline, float drift)
{
    // Skeletons and bodies not filled below keep inUse at 0, so the world holds four skaters and
    // five bodies.
    std::memset(&world, 0, sizeof world);
    world.snapshotNumber = number;
    world.baselineNumber = baseline;
    for (int s = 0; s < 4; s++) {
        NetSkeleton &k = world.skeletons[s];
        k.inUse = 1;
        // Drift moves x only. Skater 2 stands at x 16 and z 30 before drift, and a second snapshot
        // with a small drift differs slightly from the first.
        k.position = Vec3{10.0f + 3 * s + drift, 1.1f, 20.0f + 5 * s};
        k.axisY = Vec3{0, 1, 0};
        k.axisZ = Vec3{0, 0, 1};
        // Segment 0 keeps zero angles. The others run from -0.3 to 0.3 because the remainder is 0
        // to 6: skater 3, segment 1, axis 2 gives 6, so 0.6 - 0.3 = 0.3.
        for (int seg = 1; seg < SEGMENTS_PER_SKELETON; seg++)
            for (int a = 0; a < 3; a++)
                k.netAngles[seg][a] = 0.1f * (float)((seg + a + s) % 7) - 0.3f;
    }
    for (int b = 0; b < 5; b++) {
        NetBody &body = world.bodies[b];
        body.inUse = 1;
        // Body 0 is the puck, bodies 1 to 4 are sticks.
        body.kind = b == 0 ? BODY_PUCK : BODY_STICK;
        // The pose is set on a world body and converted by net_body_from_world, so the network
        // form is the one the game itself produces.
        Body source;
        std::memset(&source, 0, sizeof source);
        source.inUse = 1;
        source.kind = body.kind;
        source.position = Vec3{15.0f + b + drift, 0.05f, 30.5f - b};
        source.orientation.row[0] = Vec3{1, 0, 0};
        // Rows 1 and 2 turn body b by 0.3 * b radians about x, which keeps the frame orthonormal.
        // The puck, with b 0, gets the identity.
        source.orientation.row[1] = Vec3{0, std::cos(0.3f * b), std::sin(0.3f * b)};
        source.orientation.row[2] = Vec3{0, -std::sin(0.3f * b), std::cos(0.3f * b)};
        net_body_from_world(body, source);
    }
}

// Fills five events: three slots, a goal and a text. The count starts at zero from the memset and
// grows as each event is taken, so a batch starting at 0 covers 0 to 4 and the next one starts at
// 5, as write_messages passes it.
void fill_events(SnapshotEvents &events, int first)
{
    std::memset(&events, 0, sizeof events);
    events.firstEvent = first;
    const char *names[3] = {"Anna", "Bjorn", "Cecilia"};
    for (int i = 0; i < 3; i++) {
        NetEvent &e = events.events[events.count++];
        e.kind = EVENT_SLOT;
        e.slot = i;
        e.inUse = 1;
        e.team = i & 1;
        e.skeleton = i;
        // Zero is a real slot here, Anna's, so a field that names nobody has to be set to -1 after
        // the memset.
        e.scorer = e.assister = e.sender = -1;
        std::snprintf(e.text, sizeof e.text, "%s", names[i]);
        e.length = (int32_t)std::strlen(e.text);
    }
    NetEvent &goal = events.events[events.count++];
    goal.kind = EVENT_GOAL;
    goal.team = 1;
    goal.scorer = 1;
    goal.assister = -1;
    NetEvent &text = events.events[events.count++];
    text.kind = EVENT_TEXT;
    text.sender = -1;
    std::snprintf(text.text, sizeof text.text, "Anna Joined");
    text.length = (int32_t)std::strlen(text.text);
}

SnapshotHeader snapshot_header(int tick)
{
    SnapshotHeader h;
    std::memset(&h, 0, sizeof h);
    h.matchNumber = 3;
    h.serverTick = tick;
    h.gameMode = 0;
    h.redScore = 1;
    h.blueScore = 2;
    h.periodClock = 12345;
    h.period = 1;
    h.chatEcho = 2;
    h.yourSlot = 1;
    return h;
}

// Kept between calls of snapshot: a delta is written against the bodies an earlier call stored
// here. The world and events below are filled afresh on each call.
BodyHistory history;
SnapshotWorld world;
SnapshotEvents events;

// Writes one snapshot datagram, then stores its bodies in the history under its own number. The
// baseline must therefore be -1 or the number of an earlier call whose entry has not been
// overwritten. The entry index is the number masked with BODY_HISTORY_SIZE - 1, which wraps
// properly only when that size is a power of two.
std::vector<uint8_t> snapshot(int tick, int number, int baseline, float drift, int first_event)
{
    fill_world(world, number, baseline, drift);
    fill_events(events, first_event);
    SnapshotHeader h = snapshot_header(tick);
    std::vector<uint8_t> bytes = datagram([&](BitWriter &w) { write_snapshot(w, h, world, history, events); });
    // The server remembers what it sent for later baselines.
    for (int b = 0; b < MAX_BODIES; b++)
        history.entries[number & (BODY_HISTORY_SIZE - 1)][b] = world.bodies[b];
    return bytes;
}

void write_messages()
{
    write_bytes("messages", "info_query", datagram([](BitWriter &w) {
                    write_info_query(w, InfoQuery{protocol_version, 98765});
                }));
    write_bytes("messages", "info_reply",
                datagram([](BitWriter &w) { write_info_reply(w, info_reply("Skarviktown", 3)); }));
    write_bytes("messages", "join_request", datagram([](BitWriter &w) {
                    JoinRequest m;
                    std::memset(&m, 0, sizeof m);
                    m.version = protocol_version;
                    std::snprintf(m.playerName, sizeof m.playerName, "Player");
                    write_join_request(w, m);
                }));
    write_bytes("messages", "control_input",
                datagram([](BitWriter &w) { write_control_input(w, control_input(nullptr, 0)); }));
    write_bytes("messages", "control_input_chat", datagram([](BitWriter &w) {
                    write_control_input(w, control_input("/admin 12345 and hello there", 3));
                }));
    write_bytes("messages", "match_notice", datagram([](BitWriter &w) { write_match_notice(w, MatchNotice{4}); }));
    write_bytes("messages", "leave", datagram([](BitWriter &w) { write_leave(w); }));
    write_bytes("messages", "master_heartbeat", datagram([](BitWriter &w) { write_master_heartbeat(w); }));
    write_bytes("messages", "master_query", datagram([](BitWriter &w) { write_master_query(w); }));
    write_bytes("messages", "master_list_reply", datagram([](BitWriter &w) {
                    // Being static it starts zeroed, so the entries past the count hold no stray
                    // bytes.
                    static MasterListReply m;
                    m.count = 3;
                    // entries as a master list gives them, LAN ones too: the
                    // message targets only decode them, with no socket open
                    m.entries[0] = NetAddress{0x7f000020u, 27585};
                    m.entries[1] = NetAddress{0xc0a80102u, 27586};
                    m.entries[2] = NetAddress{0x0a000005u, 1};
                    write_master_list_reply(w, m);
                }));
    // The two snapshots belong together and in this order. Number 10 has no baseline and leaves
    // its bodies in the cleared history; number 11 names 10 as its baseline and has moved by 0.01
    // in x.
    std::memset(&history, 0, sizeof history);
    write_bytes("messages", "snapshot_0_raw", snapshot(200, 10, -1, 0.0f, 0));
    write_bytes("messages", "snapshot_1_delta", snapshot(202, 11, 10, 0.01f, 5));
}

void write_discovery()
{
    std::vector<uint8_t> exchange;
    // Two info replies come before the master list and one after it, so both orders of arrival
    // occur. The last repeats the first one's server name with 4 players instead of 3.
    append_record(exchange, 1, datagram([](BitWriter &w) { write_info_reply(w, info_reply("Skarviktown", 3)); }));
    append_record(exchange, 2, datagram([](BitWriter &w) { write_info_reply(w, info_reply("Rink two", 0)); }));
    append_record(exchange, 0, datagram([](BitWriter &w) {
                      static MasterListReply m;
                      m.count = 2;
                      m.entries[0] = NetAddress{0x7f000020u, 27585};
                      m.entries[1] = NetAddress{0x7f000021u, 27585};
                      write_master_list_reply(w, m);
                  }));
    append_record(exchange, 5, datagram([](BitWriter &w) { write_info_reply(w, info_reply("Skarviktown", 4)); }));
    write_bytes("discovery", "replies", exchange);

    const char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n"
                          "x\t3\t10.0.0.5\t27585\ta\tb\tc\td\te\tf\tg\th\t";
    std::vector<uint8_t> web;
    // The minus one drops the literal's terminating zero, so the record ends with the last tab of
    // the row.
    append_record(web, 3, std::vector<uint8_t>(answer, answer + sizeof answer - 1));
    write_bytes("discovery", "web_answer", web);
}

void write_config()
{
    std::string dir = root + "/config";
    // Needed here because save_settings gets a full path and does not go through write_file, which
    // would make the directory.
    make_dir(dir);
    // The path is one expected not to exist, so no user's own config gets into the corpus. The
    // values set by hand below must follow this call, or loading could replace them.
    load_settings("/nonexistent/config.txt");
    std::snprintf(settings.serverpassword, sizeof settings.serverpassword, "%s", "hunter2");
    window_state = WindowState{1024, 640, 32, 24, 8, 0};
    save_settings((dir + "/defaults").c_str());
    const char *variants[][2] = {
        {"only_port", "port=30000"},
        {"number_after_line_end", "screenwidth=\r\nscreenheight=800\r\n"},
        {"servername_first", "servername=Rink\r\nname=Me\r\n"},
        {"spaces_and_long", "name=  Sixty characters of name that goes on and on and on and on.\r\n"},
        {"minus_inside", "port=12-3\r\nteammax=-\r\nsound=--5\r\n"},
    };
    // strlen leaves the terminator out, so only_port ends right after its last digit, without a
    // line end.
    for (const auto &v : variants)
        write_file("config", v[0], v[1], std::strlen(v[1]));
}

void write_models()
{
    // A cube: eight corners, twelve triangles wound clockwise from outside.
    BgeoPoint points[8];
    for (int i = 0; i < 8; i++) {
        // Bits 0, 1 and 2 of i are x, y and z, so corner 5 lies at 1, 0, 1. The texture
        // coordinates repeat x and y.
        points[i] = BgeoPoint{{(float)(i & 1), (float)((i >> 1) & 1), (float)((i >> 2) & 1)},
                              {0.5f, 0.5f, 0.5f},
                              {(float)(i & 1), (float)((i >> 1) & 1)},
                              {0, 1, 0}};
    }
    // Each pair of triangles is one side, in the order z 0, z 1, y 0, y 1, x 0, x 1. The numbers
    // index `points`, so changing how corners are numbered means redoing this table.
    const uint16_t faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                   {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    BgeoTriangle triangles[12];
    for (int t = 0; t < 12; t++)
        triangles[t] = BgeoTriangle{{faces[t][0], faces[t][1], faces[t][2]}, 0};
    std::vector<uint8_t> bytes(bgeo_encoded_size(8, 12));
    size_t n = bgeo_encode(points, 8, triangles, 12, bytes.data(), bytes.size());
    // The buffer was sized by bgeo_encoded_size beforehand; the count that bgeo_encode returns
    // sets the final size.
    bytes.resize(n);
    write_bytes("bgeo", "cube", bytes);
    const BgeoTriangle one = {{0, 2, 1}, 0};
    // Reuses the buffer for a second model made of the cube's first three corners, all in the
    // plane z 0. Its indices must stay below 3.
    bytes.resize(bgeo_encoded_size(3, 1));
    n = bgeo_encode(points, 3, &one, 1, bytes.data(), bytes.size());
    bytes.resize(n);
    write_bytes("bgeo", "triangle", bytes);
}

void write_png_file(const std::string &target, const std::string &name, const Image &img, int channels)
{
    // stbi_write_png opens the file itself, so the directory is made here and not by write_file.
    make_dir(root + "/" + target);
    std::vector<uint8_t> packed;
    // Packs the RGBA pixels down to the wanted channels. Two channels mean grey and alpha in a
    // PNG, so the second then comes from offset 3; the other counts take the leading channels.
    // With one or two channels the red value serves as the grey.
    for (size_t p = 0; p < img.rgba.size(); p += 4)
        for (int c = 0; c < channels; c++)
            packed.push_back(img.rgba[p + (channels == 2 && c == 1 ? 3 : c)]);
    std::string path = root + "/" + target + "/" + name;
    stbi_write_png(path.c_str(), img.width, img.height, channels, packed.data(), img.width * channels);
}

void write_images(const FontFace &bold)
{
    Image img;
    image_create(img, 16, 16, rgb(0.8f, 0.9f, 1.0f));
    image_fill_disc(img, 8, 8, 5, rgba(0.1f, 0.2f, 0.6f, 0.7f));
    write_png_file("image", "rgba_16", img, 4);
    write_png_file("image", "rgb_16", img, 3);
    write_png_file("image", "grey_alpha_16", img, 2);
    write_png_file("image", "grey_16", img, 1);
    // Sides that differ and are no powers of two, unlike the square images above.
    image_create(img, 12, 5, rgb(1, 0, 0));
    write_png_file("image", "odd_size", img, 4);

    // The game's font grid, reduced from 1024 to 256 pixels (16-pixel cells).
    FontGrid grid;
    font_grid_build(grid, bold);
    Image small;
    image_create(small, 256, 256, rgba(0, 0, 0, 0));
    // Takes one pixel out of each 4 by 4 block, without averaging. The offset of 1 stays inside
    // the block: the last pixel, 255, reads 255 * 4 + 1 = 1021, still below 1024.
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++)
            image_set(small, x, y, image_get(grid.image, x * 4 + 1, y * 4 + 1));
    write_png_file("font", "grid_256", small, 4);
    Image tiny;
    image_create(tiny, 32, 32, rgba(1, 1, 1, 0));
    // Sets sixteen single opaque pixels, one in each even column, on a transparent ground. Column
    // 6 has its pixel in row 42 % 32 = 10.
    for (int i = 0; i < 32; i += 2)
        image_set(tiny, i, (i * 7) % 32, rgba(1, 1, 1, 1));
    write_png_file("font", "grid_32", tiny, 4);
}

void write_text()
{
    // Ends the piece with the zero byte that fuzz_text.cpp splits on, so the string itself must
    // not contain one.
    auto piece = [](std::vector<uint8_t> &out, const std::string &s) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    };
    auto int_arg = [](std::vector<uint8_t> &out, int32_t v) {
        out.push_back(0);  // integer
        const uint8_t *b = (const uint8_t *)&v;
        out.insert(out.end(), b, b + 4);
        out.push_back(0);
    };
    std::vector<uint8_t> version;
    piece(version, "Version /i./i/i/c");
    int_arg(version, 0);
    int_arg(version, 6);
    int_arg(version, 2);
    int_arg(version, 97);
    write_bytes("text", "version", version);
    std::vector<uint8_t> grouped;
    piece(grouped, "Score /I pts //, 50/% /x /u");
    int_arg(grouped, 1234567);
    int_arg(grouped, 255);
    int_arg(grouped, -1);
    write_bytes("text", "grouped", grouped);
    std::vector<uint8_t> chat;
    piece(chat, "/s: /s");
    // The first byte of an argument piece picks its kind: 2 % 3 is 2, text. The target skips that
    // byte and passes on just the name.
    chat.push_back(2);
    piece(chat, "Anna");
    chat.push_back(2);
    // Has format codes inside an argument, so the formatter meets them in inserted text as well as
    // in the format.
    piece(chat, "a line with /i and /s inside");
    write_bytes("text", "chat", chat);
    std::vector<uint8_t> clock;
    piece(clock, "/i:/i/i  /f");
    int_arg(clock, 4);
    int_arg(clock, 5);
    int_arg(clock, 9);
    clock.push_back(1);  // double
    double v = 2.5;
    const uint8_t *b = (const uint8_t *)&v;
    clock.insert(clock.end(), b, b + 8);
    write_bytes("text", "clock", clock);
}

#ifdef RINK_HAS_GAME_SIDES
// Takes the match number from the running game, so it may be called only after match_number is
// set. The acknowledgements and buttons replace the fixed ones of control_input.
ControlInput player_input(int32_t snapshot_ack, int32_t event_ack, int buttons, const char *chat, int sequence)
{
    ControlInput m = control_input(chat, sequence);
    m.matchNumber = match_number;
    m.snapshotAck = snapshot_ack;
    m.eventAck = event_ack;
    m.command.buttons = buttons;
    return m;
}

std::vector<uint8_t> join_request(const char *name)
{
    return datagram([name](BitWriter &w) {
        JoinRequest m;
        std::memset(&m, 0, sizeof m);
        m.version = protocol_version;
        std::snprintf(m.playerName, sizeof m.playerName, "%s", name);
        write_join_request(w, m);
    });
}

// Strangers' traffic for the server target (tags: 0-2 senders, 3 banned, +4 a tick).
void write_server_inputs()
{
    // Tag 5 is sender 1 plus a tick, so the join is sent without a tick and the inputs after it
    // each get one.
    std::vector<uint8_t> play;
    append_record(play, 1, join_request("Stranger"));
    append_record(play, 5, datagram([](BitWriter &w) {
                      ControlInput m = control_input(nullptr, 0);
                      m.matchNumber = 7;
                      m.command.buttons = BUTTON_JOIN_RED;
                      write_control_input(w, m);
                  }));
    const char *lines[] = {"hello rink",           "/admin guess", "/admin pass-3141-word",
                           "/servername New name", "/kick Anna",   "/resetgame",
                           "/clearkick",           "/startgame"};
    for (int i = 0; i < 8; i++)
        append_record(play, 5, datagram([&](BitWriter &w) {
                          // The sequence runs from 1 to 7 and wraps to 0 for the eighth line, so
                          // each line has a number different from the one before.
                          ControlInput m = control_input(lines[i], (i + 1) & 7);
                          m.matchNumber = 7;
                          write_control_input(w, m);
                      }));
    append_record(play, 1, datagram([](BitWriter &w) { write_leave(w); }));
    // Carries no bytes: sender 0 sends nothing and only the tick is left.
    append_record(play, 4, std::vector<uint8_t>());
    write_bytes("server", "join_chat_leave", play);

    std::vector<uint8_t> queries;
    // The tags are 4 to 7: all four senders, the banned one included, each followed by a tick.
    for (int i = 0; i < 4; i++)
        append_record(queries, (uint8_t)(i | 4), datagram([](BitWriter &w) {
                          write_info_query(w, InfoQuery{protocol_version, 555});
                      }));
    write_bytes("server", "info_queries", queries);

    std::vector<uint8_t> replies;
    append_record(replies, 2, datagram([](BitWriter &w) { write_info_reply(w, info_reply("Echo", 1)); }));
    append_record(replies, 2, datagram([](BitWriter &w) { write_match_notice(w, MatchNotice{7}); }));
    append_record(replies, 2, datagram([](BitWriter &w) { write_master_heartbeat(w); }));
    append_record(replies, 2, datagram([](BitWriter &w) { write_master_query(w); }));
    // Sender 2 plus a tick. Baseline -1 refers to no earlier snapshot, so this does not depend on
    // what write_messages left in the history.
    append_record(replies, 6, snapshot(10, 1, -1, 0.0f, 0));
    write_bytes("server", "reply_kinds", replies);

    std::vector<uint8_t> banned;
    append_record(banned, 3, join_request("Banned"));
    append_record(banned, 7, datagram([](BitWriter &w) { write_info_query(w, InfoQuery{protocol_version, 1}); }));
    write_bytes("server", "banned", banned);

    std::vector<uint8_t> same_address;
    append_record(same_address, 0, join_request("Anna"));
    // Tag 4 is sender 0 again, so the kick comes from the sender that has just joined under that
    // name.
    append_record(same_address, 4, datagram([](BitWriter &w) {
                      ControlInput m = control_input("/kick Anna", 1);
                      m.matchNumber = 7;
                      write_control_input(w, m);
                  }));
    write_bytes("server", "same_address_other_port", same_address);
}

// A recorded stream: a real server world with one player who joins Red and
// chats, and what the server sends it at every send tick (client target: tag 1
// runs a client tick after the datagram).
void write_client_stream()
{
    build_skater_templates();
    build_stick_shape();
    build_rink();
    host_role.hosting = true;
    host_role.dedicated = true;
    host_role.playerLimit = PLAYER_LIMIT_DEDICATED;
    team_max_active = 5;
    game_mode = GAME_MODE_GAME;
    // A fixed seed, so that a rerun starts from the same random state.
    match_random_seed(7);
    match_number = 2;
    match_reset(host_rules_side());
    server_clear();
    const uint32_t player = 0x7f000002u;
    const uint16_t port = 40000;
    std::vector<uint8_t> join = join_request("Anna");
    // net_accept_datagram takes the raw bytes, and server_handle_datagram then works on the shared
    // net_datagram, so the two calls must stay paired and in this order.
    net_accept_datagram(join.data(), (int)join.size(), player, port);
    server_handle_datagram(player, port, net_datagram);

    std::vector<uint8_t> stream;
    // Nothing has been received yet. Once a snapshot arrives, the next input acknowledges its
    // number and the events up to then, as a real client would.
    int32_t acked = -1;
    int32_t events_read = 0;
    for (int tick = 0; tick < 60; tick++) {
        // From tick 20 on, each input repeats the same line under the same sequence number 1, so
        // it reads as one message sent again.
        const char *chat = tick >= 20 ? "good game" : nullptr;
        std::vector<uint8_t> input = datagram(
            [&](BitWriter &w) { write_control_input(w, player_input(acked, events_read, BUTTON_JOIN_RED, chat, 1)); });
        // The first send tick answers the join with a MatchNotice.
        if (tick > 0 && net_accept_datagram(input.data(), (int)input.size(), player, port) > 0)
            server_handle_datagram(player, port, net_datagram);
        // Cleared before the tick so that a length above zero afterwards means this tick sent
        // something. Otherwise the last packet would be recorded again on ticks that send nothing.
        net_packet.length = 0;
        server_tick();
        if (net_packet.length > 0) {
            append_record(stream, 1, std::vector<uint8_t>(net_packet.data, net_packet.data + net_packet.length));
            // Only a snapshot moves the acknowledgements on; another message, such as the
            // MatchNotice, is recorded but leaves them as they were.
            if (net_packet.data[4] == MSG_SNAPSHOT) {
                acked = server_snapshot_number;
                events_read = event_count;
            }
        } else {
            // An empty record keeps one record per server tick, 60 in all, so the client target
            // ticks as often as the server did.
            append_record(stream, 1, std::vector<uint8_t>());
        }
    }
    write_bytes("client", "recorded_stream", stream);
}
// A short recorded match of two AI players a side with a goal, whole, cut in
// the middle, and marked as another format version.
void write_replays()
{
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the X
    // characters.
    char dir[] = "/tmp/rink_corpus_replay_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return;
    build_skater_templates();
    build_stick_shape();
    host_role.hosting = true;
    host_role.dedicated = false;
    team_max_active = 2;
    game_mode = GAME_MODE_GAME;
    ai_bots_wanted = -1;
    // Frees the slots, since write_client_stream has run a server with a player in this same
    // process.
    for (PlayerSlot &s : player_slots)
        s.inUse = 0;
    match_random_seed(5);
    world_clear();
    build_rink();
    match_reset(host_rules_side());
    // Each round adds one player to either side, giving two a side, as many as team_max_active
    // allows.
    for (int i = 0; i < 2; i++) {
        ai_add(0);
        ai_add(1);
    }
    replay_record_start(dir, 0);
    for (int t = 0; t < 800; t++) {
        // Halfway through, the puck is put near the far end, in the middle of the width, drifting
        // slowly towards larger z. Its previous position is moved too, so the jump does not look
        // like travel across the rink.
        if (t == 400) {
            bodies[0].position = vec3(rink_width / 2, 0.3f, rink_length - 4.3f);
            bodies[0].previousPosition = bodies[0].position;
            bodies[0].velocity = vec3(0, 0, 0.1f);
        }
        server_tick();
    }
    // Copied before the recorder is stopped, so the path does not depend on what stopping does to
    // its state. The file is read only after the stop, when recording has ended.
    const std::string path = replay_recorder.path;
    replay_record_stop();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file has to go first, because rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
    write_bytes("replay", "short_match", bytes);
    write_bytes("replay", "cut_match", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    // Needs a recording of at least 256 bytes. The changed byte is in this copy alone, so the two
    // files written above are unaffected.
    std::vector<uint8_t> other = std::vector<uint8_t>(bytes.begin(), bytes.begin() + 256);
    other[8] = 2;
    write_bytes("replay", "format_version_2", other);
}

#endif

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    root = argv[1];
    // The target directories are made one level deep under this one, so it must exist before the
    // writers run.
    make_dir(root);
    FontFace bold;
    // Loaded before anything is written, so a missing font ends the run with the existing corpus
    // files untouched.
    if (!font_face_load(bold, DEJAVU_SANS_BOLD)) {
        std::fprintf(stderr, "cannot load %s\n", DEJAVU_SANS_BOLD);
        return 1;
    }
    write_messages();
    write_discovery();
    write_config();
    write_models();
    write_images(bold);
    write_text();
#ifdef RINK_HAS_GAME_SIDES
    write_server_inputs();
    // This and write_replays run the real server on the shared game state, and each sets the mode,
    // team size and seed it needs before its first tick.
    write_client_stream();
    write_replays();
#endif
    return 0;
}
