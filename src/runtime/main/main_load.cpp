#include "runtime/main/main_load.h"

#include "render/render.h"
#include "runtime/base/log.h"

void main_load_package(const MainLoad* load, Timer* timer, const MainLoadingSlices* slices) {
    Package* package = load->package;
    while (loader_step_loading_screen(package, load->caps) <= 99) {}
    loader_finish_loading_screen(package);
    if (slices && timer) {
        // The slices' clock starts with the main demo.
        timer_reset(timer);
        main_load_in_slices(timer, slices);
        slices->draw(slices->context, 100);
        slices->draw(slices->context, 100);
    } else {
        while (loader_step_demo(package, load->caps) <= 99) {}
    }
    loader_finish_demo(package);
    // The GL driver prepares the first demo frame's drawing now, behind the
    // loading screen, rather than while the music plays.
    if (load->warm_up)
        render_warm_up(loader_demo(package), 0, load->width, load->height, load->viewport, load->caps, load->use_glsl);
    log_flush_repeats();
}
