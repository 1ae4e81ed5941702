// What the second file of the type-id program defines: net::error, raised from there.
#pragma once

void raise_net_error(int code);
const void * net_error_type_id();
