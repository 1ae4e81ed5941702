// A configuration file read into checked variables: server [FILE] (examples/server.conf by default).
#include <stdio.h>
#include <string.h>
#include <qel/qel.hh>

// The reader's texts are gone when parse_config returns: a text entry keeps its own copy.
bool copy_name(const char * text, char (&name)[32]) {
    if (strlen(text) >= sizeof name) return false;
    strcpy(name, text);
    return true;
}

int main(int argc, char * argv[]) {
    int port = 0;
    char name[32] = "";
    bool debug = false;
    qel::config_entry entries[] = {
        {"port", port, qel::is_positive},       // qel::parse for int, then a check of the value
        {"name", name, copy_name},              // a parse callback of the program's own
        {"debug", debug, qel::parse_yesno},     // yes or no, no check
    };
    const char * file = argc > 1 ? argv[1] : "examples/server.conf";
    int status = 0;
    qel::try_([&] { qel::parse_config(file, entries, 3); },
              qel::catch_<qel::Missing_Config_Entries>([&](auto & e) { qel::msg<void>(&e); status = 1; }),
              qel::catch_<qel::Parse_Failure>([&](auto & e) { qel::msg<void>(&e); status = 1; }),
              qel::catch_<qel::Validation_Failure>([&](auto & e) { qel::msg<void>(&e); status = 1; }),
              qel::catch_<qel::open_failure>([&](auto &) { fprintf(stderr, "cannot open %s\n", file); status = 1; }));
    if (status == 0) printf("port %d, name %s, debug %s\n", port, name, debug ? "on" : "off");
    qel_main_returned = 1;
    return status;
}
