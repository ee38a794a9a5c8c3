// The player: settings window (where the program has one), OpenGL window,
// package, loading screen while the demo loads in 50 ms slices, music, the
// frame loop, frame rate, shutdown.
#include "database/loader/loader.h"
#include "render/gfx.h"
#include "render/render.h"
#include "runtime/launcher/launcher.h"
#include "runtime/base/log.h"
#include "runtime/main/main_load.h"
#include "runtime/main/main_steps.h"
#include "runtime/music/music.h"
#include "runtime/base/profile.h"
#include "runtime/base/timer.h"
#include "runtime/video/vtvideo.h"

namespace {

// The loading slices' context: the load.
int32_t step_demo(void* context) {
    const MainLoad* f = static_cast<const MainLoad*>(context);
    return loader_step_demo(f->package, f->caps);
}

// The loading-screen demo at demo time = progress.
void draw_loading_frame(void* context, uint32_t time) {
    const MainLoad* f = static_cast<const MainLoad*>(context);
    render_frame(loader_loading_screen(f->package), time, f->width, f->height, f->viewport, f->caps, f->use_glsl);
    vtvideo_swap_buffers();
    if (vt_profile.messages_while_loading) vtvideo_handle_messages();
}

// The settings window until the viewer starts the demo (0) or the run ends
// (1).
int run_settings_window() {
    if (launcher_open() != 0) return 1;
    for (;;) {
        int action = main_settings_action(launcher_handle_event(vtvideo_poll_input()));
        if (action == MAIN_SETTINGS_START) return 0;
        if (action == MAIN_SETTINGS_QUIT) return 1;
        if (action == MAIN_SETTINGS_PRESENT) launcher_present();
        timer_sleep(30);
    }
}

// What a run holds until its one shutdown.
struct MainRun {
    Package package;
    GlCaps caps;
    Timer* timer;
    uint8_t music;  // the music is open
};

// The run from the settings window to the end of the frame loop; every way
// out returns to the shutdown.
void run_player(MainRun* run, int argc, char** argv) {
    VideoSettings settings = {};
    GlCaps& caps = run->caps;
    ViewportRect viewport = {};
    Package& package = run->package;

    uint8_t force_pbo = main_force_pbo(argc, argv);
    log_printf("Vantric Engine v1.6");

    if (vt_profile.settings_window && run_settings_window() != 0) return;

    log_printf("Starting demo!");
    settings = launcher_get_settings();
    settings.flags |= force_pbo;
    if (vt_profile.music_always) settings.flags |= VIDEO_MUSIC;
    vtvideo_init_input();
    if (vtvideo_create_opengl_context(&settings, &caps) == 1) return;
    uint8_t use_glsl = (settings.flags & VIDEO_GLSL) ? 1 : 0;

    int32_t opened = loader_open(&package, use_glsl, 0, 1);
    if (opened != 0) {
        if (opened == 1)
            log_printf("Sux... no dpk file.");
        else if (opened == 2)
            log_printf("Cannot open dpk file.");
        else
            log_printf("Unknown loader error.");
        return;
    }
    log_printf("Found %s.", package.file_name);

    uint16_t width = static_cast<uint16_t>(settings.width);
    uint16_t height = static_cast<uint16_t>(settings.height);
    gfx_letterbox(width, height, settings.aspect, &viewport);
    gfx_init();
    gfx_default_state(caps.fbo, use_glsl, &viewport);

    // The main demo loads node by node; the loading screen is redrawn about
    // every 50 ms at demo time = progress.
    Timer* timer = timer_new();
    run->timer = timer;
    MainLoad load = {&package, &caps, &viewport, width, height, use_glsl, 1};
    MainLoadingSlices slices = {step_demo, draw_loading_frame, &load};
    main_load_package(&load, timer, &slices);

    if ((settings.flags & VIDEO_MUSIC) && music_open(loader_music_file(&package)) != 0)
        settings.flags = static_cast<uint8_t>(settings.flags & ~VIDEO_MUSIC);
    run->music = (settings.flags & VIDEO_MUSIC) ? 1 : 0;
    uint32_t music_start = main_music_start(loader_music_start(&package));
    timer_reset(timer);
    uint8_t music_started = 0;
    uint32_t frames = 0;

    for (;;) {
        uint32_t elapsed = timer_elapsed(timer);
        uint32_t drawn = render_frame(loader_demo(&package), elapsed / 10, width, height, &viewport, &caps, use_glsl);
        if (drawn == 0) break;
        frames++;
        if (settings.flags & VIDEO_MUSIC) main_music_sync(timer, music_start, &music_started, music_play);
        vtvideo_swap_buffers();
        if (vtvideo_poll_input().kind == INPUT_QUIT) break;
    }

    float fps = main_frame_rate(frames, timer_elapsed(timer));
    log_flush_repeats();
    log_printf("Average frame rate was %.2f fps.", static_cast<double>(fps));
}

// The tables, the package with both demos, the music, the window.
void shut_down(MainRun* run) {
    timer_free(run->timer);
    gfx_shutdown();
    loader_close(&run->package, &run->caps);
    if (run->music) music_close();
    vtvideo_shutdown();
    launcher_free();
}

}  // namespace

int main(int argc, char** argv) {
    MainRun run = {};
    run_player(&run, argc, argv);
    shut_down(&run);
    return 0;
}
