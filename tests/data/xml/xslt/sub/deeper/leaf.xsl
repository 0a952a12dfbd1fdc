<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:marc="http://www.loc.gov/MARC21/slim">
  <xsl:template name="id">
    <xsl:value-of select="marc:controlfield[@tag='001']"/>
  </xsl:template>
</xsl:stylesheet>
