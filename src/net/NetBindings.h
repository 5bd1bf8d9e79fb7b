#pragma once
// The game-server connection for the scripts: moon.ProtoLayer (moon.ProtoLayer() makes
// one, with its own moon.SocketLayer as `client`), moon.SocketLayer, moon.CProto's
// frame building, and moon.PType. Byte arrays are Lua strings; SocketLayer:Receive(n)
// answers what arrived (at most n bytes) as a string; DoCheckGatewayBack answers the
// check and the reply (nil until complete). Register with LuaEnv::AddBinder(&BindNet).

namespace moon {

class LuaEnv;

void BindNet(LuaEnv& env);

}  // namespace moon
