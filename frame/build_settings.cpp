// Values fixed per build live here.
namespace vexil {}
